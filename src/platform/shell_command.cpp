#include "platform/shell_command.h"

#include "platform/host_calls.h"
#include "platform/runtime_failure.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kw {

namespace {

// The signals a child must not inherit ignored: a shell that ignores SIGPIPE
// or SIGTERM behaves unlike the operator's own.
constexpr std::array<int, 6> defaultSignals = {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD};

// The spawn's attributes and file actions, released however the spawn ends.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    bool ready = false;

    SpawnSetup() {
        if (posix_spawn_file_actions_init(&actions) != 0)
            return;
        if (posix_spawnattr_init(&attributes) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return;
        }
        ready = true;
        sigset_t none;
        sigemptyset(&none);
        sigset_t reset;
        sigemptyset(&reset);
        for (const int signalNumber : defaultSignals)
            sigaddset(&reset, signalNumber);
        // A group of its own (its number is the shell's), so that a command
        // out of time is ended with everything it started.
        ready =
            posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO) == 0 &&
            posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
            posix_spawnattr_setsigdefault(&attributes, &reset) == 0 &&
            posix_spawnattr_setpgroup(&attributes, 0) == 0 &&
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                      POSIX_SPAWN_SETPGROUP) == 0;
        if (!ready) {
            posix_spawnattr_destroy(&attributes);
            posix_spawn_file_actions_destroy(&actions);
        }
    }
    ~SpawnSetup() {
        if (ready) {
            posix_spawnattr_destroy(&attributes);
            posix_spawn_file_actions_destroy(&actions);
        }
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// An ignored SIGCHLD (inherited from whoever started the robot) would let the
// system reap the child before it can be waited for.
void restoreChildSignal() {
    // The default action stays in force for this process after the command has ended.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    if (host::sigaction(SIGCHLD, &action, nullptr) != 0)
        failOperation(errno, "set signal action for", "SIGCHLD", OperationKind::Other);
}

using Clock = std::chrono::steady_clock;

// Short pauses between looks at the child, growing to a tenth of a second: a
// quick command costs a millisecond, a long one a few wake-ups a second.
void pause(std::chrono::milliseconds& step) {
    const timespec duration{0, static_cast<long>(step.count()) * 1000000L};
    host::nanosleep(&duration, nullptr);
    step = std::min(step * 2, std::chrono::milliseconds(100));
}

// Reaps child without waiting: true once it ended, with its status.
bool reaped(pid_t child, int& status) {
    for (;;) {
        const pid_t got = host::waitpid(child, &status, WNOHANG);
        if (got == child)
            return true;
        if (got == 0)
            return false;
        if (errno != EINTR)
            failOperation(errno, "wait for", "shell command", OperationKind::Other);
    }
}

// Waits for child until deadline; true when it ended by then.
bool waitUntil(pid_t child, int& status, Clock::time_point deadline) {
    std::chrono::milliseconds step(1);
    for (;;) {
        if (reaped(child, status))
            return true;
        if (Clock::now() >= deadline)
            return false;
        pause(step);
    }
}

void signalGroup(pid_t group, int signalNumber) {
    if (host::kill(-group, signalNumber) != 0 && errno != ESRCH)
        failOperation(errno, "signal", "shell command", OperationKind::Other);
}

bool groupExists(pid_t group) {
    return host::kill(-group, 0) == 0 || errno != ESRCH;
}

// SIGTERM to the group; SIGKILL afterTerm later unless the whole group ended
// by then. Returns with the shell reaped.
void endGroup(pid_t group, std::chrono::milliseconds afterTerm) {
    signalGroup(group, SIGTERM);
    const Clock::time_point deadline = Clock::now() + afterTerm;
    int status = 0;
    bool shellEnded = false;
    std::chrono::milliseconds step(1);
    for (;;) {
        shellEnded = shellEnded || reaped(group, status);
        if (shellEnded && !groupExists(group))
            return;
        if (Clock::now() >= deadline)
            break;
        pause(step);
    }
    signalGroup(group, SIGKILL);
    while (!shellEnded) {
        if (host::waitpid(group, &status, 0) == group)
            shellEnded = true;
        else if (errno != EINTR)
            failOperation(errno, "wait for", "shell command", OperationKind::Other);
    }
}

} // namespace

ShellCommandResult runShellCommand(const std::string& command, const CommandTimeLimit& limit) {
    restoreChildSignal();
    SpawnSetup setup;
    if (!setup.ready)
        return ShellCommandResult{CommandEnd::NotStarted, ENOMEM};
    std::string shellName = "sh";
    std::string option = "-c";
    std::string text = command;
    std::array<char*, 4> argv = {shellName.data(), option.data(), text.data(), nullptr};
    pid_t child = 0;
    const Clock::time_point deadline = Clock::now() + limit.run;
    if (const int error = host::posixSpawn(&child, "/bin/sh", &setup.actions, &setup.attributes,
                                           argv.data(), environ);
        error != 0)
        return ShellCommandResult{CommandEnd::NotStarted, error};
    int status = 0;
    if (!waitUntil(child, status, deadline)) {
        endGroup(child, limit.afterTerm);
        return ShellCommandResult{CommandEnd::TimedOut, 0};
    }
    if (WIFSIGNALED(status))
        return ShellCommandResult{CommandEnd::Signalled, WTERMSIG(status)};
    return ShellCommandResult{CommandEnd::Exited, WEXITSTATUS(status)};
}

} // namespace kw
