#pragma once

#include <chrono>
#include <string>

namespace kw {

// How a shell command ended: with an exit code, by a signal, it could not be
// started at all, or it was still running when its time was up (its process
// group was then ended).
enum class CommandEnd { Exited, Signalled, NotStarted, TimedOut };

struct ShellCommandResult {
    CommandEnd end = CommandEnd::NotStarted;
    int number = 0; // the exit code, the signal number, or the error of the start
};

// How long a command may run, and how long its process group has after
// SIGTERM before SIGKILL.
struct CommandTimeLimit {
    std::chrono::milliseconds run;
    std::chrono::milliseconds afterTerm;
};

// Runs command through "/bin/sh -c" in a process group of its own and waits
// for it, at most limit.run: then the group gets SIGTERM and, unless all of
// it ended by then, SIGKILL limit.afterTerm later (the result is TimedOut).
// Its standard output goes to this process's standard error, as does its own
// standard error, so that nothing it prints mixes into the robot's report.
// It starts with no signal blocked and the default action for the signals
// the robot may hold or ignore. A failure to wait for it ends the run.
ShellCommandResult runShellCommand(const std::string& command, const CommandTimeLimit& limit);

} // namespace kw
