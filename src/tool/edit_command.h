// SPDX-License-Identifier: MIT
#pragma once

#include "tool/tool_output.h"

#include <string>

namespace kw {

// Edits the security list of the robot in robotDir as vipw edits the
// password file: takes the robot's locks (a run started meanwhile ends with
// 75; when a run holds them, edit ends with 75), copies the list beside it,
// runs the operator's editor on the copy, checks the result as check checks
// a list (a problem asks "edit again? [y/n]"), and replaces the list in one
// step, keeping owner, group and mode, unless another program changed it
// meanwhile. An unchanged copy changes nothing. Until the replacement,
// SIGHUP, SIGTERM and SIGINT outside the editor end the edit with the copy
// removed, "keywarden-tool: edit: discarded, the list is unchanged" and exit
// code 1. Returns the exit code.
int editList(ToolOutput& output, const std::string& robotDir);

} // namespace kw
