// SPDX-License-Identifier: MIT
#include "run/command_line.h"

#include "platform/exit_codes.h"
#include "platform/runtime_failure.h"

#include <cstdio>
#include <string>
#include <string_view>

#ifndef KEYWARDEN_VERSION
// Must be a string literal: the version text is built by joining adjacent literals at compile
// time.
#define KEYWARDEN_VERSION "0"
#endif

namespace kw {

namespace {

constexpr std::string_view usageText =
    "Usage: keywarden [--quiet | --help | --version]\n"
    "\n"
    "Without arguments: one run of the netmail password robot. It reads\n"
    "keyswap.cfg from the directory of the path it was started by, answers\n"
    "every request in the netmail directory, updates the security list and\n"
    "ends. Exit code 0 after a complete run, 1 when its AFTER_CHANGE command\n"
    "failed, 75 when another run of the same robot is working, the runtime\n"
    "error number after a failure.\n"
    "\n"
    "  --quiet        run, printing nothing unless the run ends with another\n"
    "                 exit code than 0 or 75, then only why\n"
    "  -h, --help     print this text and exit\n"
    "  --version      print the version and exit\n"
    "\n"
    "See keywarden(1) and keywarden-tool(1).\n";

// Writes all of text to a standard stream; a failure only changes the code.
bool writeAllToStream(std::FILE* stream, std::string_view text) {
    // The flush is part of the test because buffered output can be accepted by fwrite and still
    // fail when it reaches a full disk or a closed pipe.
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
           std::fflush(stream) == 0;
}

// Serves only the wording of a complaint; the names must match those commandLineRequest accepts,
// or a surplus argument is reported as an unknown one.
bool isOption(std::string_view argument) {
    return argument == "--help" || argument == "-h" || argument == "--version" ||
           argument == "--quiet";
}

} // namespace

CommandLineRequest commandLineRequest(int argc, const char* const* argv) {
    if (argc <= 1)
        return CommandLineRequest::Run;
    // Options do not combine, so even "--quiet --help" is a usage error.
    if (argc > 2)
        return CommandLineRequest::UsageError;
    const std::string_view argument = argv[1];
    if (argument == "--help" || argument == "-h")
        return CommandLineRequest::Help;
    if (argument == "--version")
        return CommandLineRequest::Version;
    if (argument == "--quiet")
        return CommandLineRequest::QuietRun;
    return CommandLineRequest::UsageError;
}

int answerCommandLine(CommandLineRequest request, int argc, const char* const* argv) {
    switch (request) {
    case CommandLineRequest::Help:
        return writeAllToStream(stdout, usageText) ? 0 : errorNumber::writeFailed;
    case CommandLineRequest::Version:
        return writeAllToStream(stdout, "keywarden " KEYWARDEN_VERSION "\n")
                   ? 0
                   : errorNumber::writeFailed;
    // main runs the robot itself for Run and QuietRun. What follows the switch reads argv[1], so
    // it needs at least one argument, which a UsageError from commandLineRequest guarantees.
    case CommandLineRequest::UsageError:
    case CommandLineRequest::Run:
    case CommandLineRequest::QuietRun:
        break;
    }
    std::string complaint = "keywarden: ";
    // Blames the first argument that is wrong: "--quiet now" gives "too many arguments 'now'",
    // while "now --quiet" gives "unknown argument 'now'".
    complaint += argc > 2 && isOption(argv[1]) ? "too many arguments" : "unknown argument";
    complaint += " '";
    complaint += argc > 2 && isOption(argv[1]) ? argv[2] : argv[1];
    complaint += "'\n";
    // Write results are ignored here: the exit code already reports a failure.
    writeAllToStream(stderr, complaint);
    writeAllToStream(stderr, usageText);
    return usageErrorExitCode;
}

} // namespace kw
