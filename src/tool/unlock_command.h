// SPDX-License-Identifier: MIT
#pragma once

#include "tool/tool_output.h"

#include <string>

namespace kw {

// Removes an address (or, with all, every address) from the bad-password
// tally of the robot in robotDir and says what it removed. The address is
// matched as the robot matches a sender: "2:5020/1" finds "2:5020/1.0". It
// takes the robot's locks as a run does, waiting LOCK_WAIT as a run waits
// (75 when a run still holds them then), and
// writes the tally as a run writes it. An address not in the tally is an
// error (1) and nothing is written; all on an empty tally says so (0).
int unlockCommand(ToolOutput& output, const std::string& robotDir, const std::string& address,
                  bool all);

} // namespace kw
