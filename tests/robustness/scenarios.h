#pragma once

#include "robot_node.h"

#include <vector>

namespace kwrobust {

// The whole-run scenarios: each outcome, both layouts, a new log and an
// existing one, several requests in one run, lists with a 0x1A tail.
std::vector<Scenario> faultScenarios();

// Many requests of every kind, for runs that are killed or started together.
Scenario busyNode(int requests);

} // namespace kwrobust
