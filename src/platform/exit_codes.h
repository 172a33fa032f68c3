// SPDX-License-Identifier: MIT
#pragma once

namespace kw {

// The exit codes both programs give beside 0, 1 and the runtime error
// numbers (sysexits.h's values).
// A bad command line (EX_USAGE).
constexpr int usageErrorExitCode = 64;
// A run of the same robot is at work and holds a lock (EX_TEMPFAIL).
constexpr int anotherRunExitCode = 75;

} // namespace kw
