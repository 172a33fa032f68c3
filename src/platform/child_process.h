// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kw {

// How a shell command ended: with an exit code, by a signal, it could not be
// started at all, or it was still running when its time was up (it was then
// ended).
enum class CommandEnd { Exited, Signalled, NotStarted, TimedOut };

struct ShellCommandResult {
    CommandEnd end = CommandEnd::NotStarted;
    int number = 0; // the exit code, the signal number, or the error of the start
};

// How long a command may run, and how long it has after SIGTERM before
// SIGKILL.
struct CommandTimeLimit {
    std::chrono::milliseconds run;
    std::chrono::milliseconds afterTerm;
};

// Where the command runs: in the caller's process group (it stays in the
// terminal's foreground, and the terminal's SIGINT and SIGQUIT are its: the
// caller ignores them while it waits, as system(3) does, and the command gets
// them in their default state), or in a group of its own (its number is the
// shell's), so that a command out of time is ended with everything it
// started.
enum class ChildGroup { Callers, Own };

struct ChildOptions {
    ChildGroup group = ChildGroup::Callers;
    // None: the command is waited for as long as it runs. Else, once
    // timeLimit->run is up, it gets SIGTERM (its whole group when it has its
    // own) and, unless all of it ended by then, SIGKILL timeLimit->afterTerm
    // later.
    std::optional<CommandTimeLimit> timeLimit = std::nullopt;
    // Its standard output goes to this process's standard error, as does its
    // own standard error, so that nothing it prints mixes into a report.
    bool outputToStandardError = false;
    // It starts with no signal blocked and the default action for the
    // signals the caller may hold or ignore.
    bool freshSignals = false;
};

// Runs command through "/bin/sh -c", with arguments as its "$0", "$1", ...
// (passed apart, never parsed by the shell), and waits for it as options say.
// An ignored SIGCHLD that the caller inherited is put back to its default
// first, for the rest of the process: the system would otherwise reap the
// child unseen. A failure to wait for it ends the run.
ShellCommandResult runShellCommand(const std::string& command,
                                   const std::vector<std::string>& arguments,
                                   const ChildOptions& options);

} // namespace kw
