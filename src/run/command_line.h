// SPDX-License-Identifier: MIT
#pragma once

namespace kw {

// What the robot's command line asks for. Without arguments the robot runs;
// with --quiet it runs and shows only what made it fail; --help, -h and
// --version only print; anything else is a usage error.
enum class CommandLineRequest { Run, QuietRun, Help, Version, UsageError };

CommandLineRequest commandLineRequest(int argc, const char* const* argv);

// Prints what the request asks for and returns the exit code: the usage on
// standard output (0), the version (0), or the usage with the stray argument
// on standard error (64). Reads no configuration and touches no file.
int answerCommandLine(CommandLineRequest request, int argc, const char* const* argv);

} // namespace kw
