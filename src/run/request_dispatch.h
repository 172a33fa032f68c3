#pragma once

#include "run/program_run.h"

namespace kw {

// Decides whether the current message is a request and carries out its one
// outcome. Messages to other addresses, and messages from the robot's own
// addresses, are left alone without any output.
void handleMessage(RunRecords& records);

} // namespace kw
