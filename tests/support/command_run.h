// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kwtest {

// A program run with arguments: what it wrote and how it ended.
struct CommandResult {
    int exitCode = -1;
    std::string out; // standard output
    std::string err; // standard error
};

struct CommandSetup {
    std::string workingDirectory = ".";
    std::string input;                                    // fed to standard input
    std::vector<std::pair<std::string, std::string>> env; // set in the child
    // Seconds after which a program that has not ended is ended by SIGALRM
    // (exit code 128 + 14); 0: no limit.
    unsigned timeLimit = 0;
};

// Runs argv[0] with the arguments argv[1...]; standard output and standard
// error are pipes.
CommandResult runCommand(const std::vector<std::string>& argv, const CommandSetup& setup = {});

// The same with standard input, output and error on one pseudo-terminal;
// out holds everything written to it.
CommandResult runOnTerminal(const std::vector<std::string>& argv, const CommandSetup& setup = {});

// The robot's characters as a UTF-8 console shows them.
inline const std::string utf8Block = "\xE2\x96\xA0"; // U+25A0
inline const std::string utf8Rule = "\xE2\x94\x80";  // U+2500

} // namespace kwtest
