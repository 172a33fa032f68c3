// SPDX-License-Identifier: MIT
#pragma once

#include "robot_node.h"

#include <ostream>
#include <vector>

namespace kwrobust {

// The whole-run scenarios: each outcome, both layouts, a new log and an
// existing one, several requests in one run, lists with a 0x1A tail.
std::vector<Scenario> faultScenarios();

// Test names show the scenario's name.
inline void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

// Many requests of every kind, for runs that are killed or started together.
Scenario busyNode(int requests);

} // namespace kwrobust
