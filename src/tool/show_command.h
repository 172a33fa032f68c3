// SPDX-License-Identifier: MIT
#pragma once

#include "config/settings.h"
#include "tool/tool_output.h"

#include <string>
#include <vector>

namespace kw {

// How show treats subjects. A message to one of the robot's addresses is a
// request whose subject holds passwords: masked unless reveal is set. When
// no robot configuration is known, every subject is masked.
struct ShowOptions {
    bool reveal = false;
    bool robotKnown = false;
    RobotAkaTable robotAkas;
};

// Prints each stored message readably: header fields, addresses, attribute
// bits by name, kludge lines and body. Returns the exit code: 0, or 1 when a
// file could not be read as a stored message (the others are still shown).
int showMessages(ToolOutput& output, const std::vector<std::string>& paths,
                 const ShowOptions& options);

// The names of the FTS-0001 attribute bits that value holds, in bit order.
std::string attributeNames(std::uint16_t value);

} // namespace kw
