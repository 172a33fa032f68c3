// SPDX-License-Identifier: MIT
#pragma once

#include "tool/tool_output.h"

#include <string>
#include <vector>

namespace kw {

// Runs one command of keywarden-tool and returns its exit code. ownPath is
// the tool's own path (links kept): the robot program it works with is the
// keywarden next to it, and check's default directory is that program's.
int runTool(ToolOutput& output, const std::string& ownPath, const std::vector<std::string>& args);

} // namespace kw
