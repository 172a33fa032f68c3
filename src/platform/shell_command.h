#pragma once

#include <string>

namespace kw {

// How a shell command ended: with an exit code, by a signal, or it could not
// be started at all.
enum class CommandEnd { Exited, Signalled, NotStarted };

struct ShellCommandResult {
    CommandEnd end = CommandEnd::NotStarted;
    int number = 0; // the exit code, the signal number, or the error of the start
};

// Runs command through "/bin/sh -c" and waits for it. Its standard output
// goes to this process's standard error, as does its own standard error, so
// that nothing it prints mixes into the robot's report. It starts with no
// signal blocked and the default action for the signals the robot may hold
// or ignore. A failure to wait for it ends the run.
ShellCommandResult runShellCommand(const std::string& command);

} // namespace kw
