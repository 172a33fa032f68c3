// SPDX-License-Identifier: MIT
#pragma once

#include "platform/console.h"
#include "platform/exit_codes.h"
#include "platform/runtime_failure.h"

#include <string>
#include <string_view>

namespace kw {

// Where the tool writes: its report on standard output, its complaints on
// standard error. Both are consoles: on a UTF-8 terminal "■" and "─" show as
// their UTF-8 characters.
struct ToolOutput {
    Console out{1};
    Console err{2};
};

// Exit codes of the tool.
namespace toolExit {
constexpr int ok = 0;
constexpr int failed = 1;   // the command could not do its work; check: a run would fail
constexpr int warnings = 2; // check only: a run would work, with warnings
constexpr int usageError = usageErrorExitCode;
} // namespace toolExit

// One line on standard output.
void say(ToolOutput& output, std::string_view line);
// "keywarden-tool: " + line on standard error.
void complain(ToolOutput& output, std::string_view line);

// A runtime failure in plain words: "cannot open /x.msg: file not found
// (runtime error 2)".
std::string failureText(const RuntimeFailure& failure);

} // namespace kw
