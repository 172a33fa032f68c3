#pragma once

#include "tool/tool_output.h"

#include <string>

namespace kw {

// Edits the security list of the robot in robotDir as vipw edits the
// password file: takes the robot's locks (a run started meanwhile ends with
// 75; when a run holds them, edit ends with 75), copies the list beside it,
// runs the operator's editor on the copy, checks the result as check checks
// a list (a problem asks "edit again? [y/n]"), and replaces the list in one
// step, keeping owner, group and mode. An unchanged copy changes nothing.
// Returns the exit code.
int editList(ToolOutput& output, const std::string& robotDir);

} // namespace kw
