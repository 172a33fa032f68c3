// SPDX-License-Identifier: MIT
#include "platform/child_process.h"

#include "platform/host_calls.h"
#include "platform/runtime_failure.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <optional>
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

    explicit SpawnSetup(const ChildOptions& options) {
        if (posix_spawn_file_actions_init(&actions) != 0)
            return;
        if (posix_spawnattr_init(&attributes) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return;
        }
        sigset_t none;
        sigemptyset(&none);
        sigset_t reset;
        sigemptyset(&reset);
        short flags = POSIX_SPAWN_SETSIGDEF;
        if (options.freshSignals) {
            for (const int signalNumber : defaultSignals)
                sigaddset(&reset, signalNumber);
            flags |= POSIX_SPAWN_SETSIGMASK;
        } else if (options.group == ChildGroup::Callers) {
            // The terminal's interrupts, which the caller ignores meanwhile.
            sigaddset(&reset, SIGINT);
            sigaddset(&reset, SIGQUIT);
        }
        if (options.group == ChildGroup::Own)
            flags |= POSIX_SPAWN_SETPGROUP;
        ready = (!options.outputToStandardError ||
                 posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO) == 0) &&
                posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
                posix_spawnattr_setsigdefault(&attributes, &reset) == 0 &&
                posix_spawnattr_setpgroup(&attributes, 0) == 0 &&
                posix_spawnattr_setflags(&attributes, flags) == 0;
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

// An ignored SIGCHLD (inherited from whoever started the process) would let
// the system reap the child before it can be waited for.
void restoreChildSignal() {
    struct sigaction current {};
    if (host::sigaction(SIGCHLD, nullptr, &current) != 0)
        failOperation(errno, "examine signal action of", "SIGCHLD", OperationKind::Other);
    if (current.sa_handler != SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    if (host::sigaction(SIGCHLD, &action, nullptr) != 0)
        failOperation(errno, "set signal action for", "SIGCHLD", OperationKind::Other);
}

// Ignores SIGINT and SIGQUIT for its lifetime, then puts back what was there.
struct IgnoredInterrupts {
    struct sigaction savedInterrupt {};
    struct sigaction savedQuit {};

    IgnoredInterrupts() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        host::sigaction(SIGINT, &ignore, &savedInterrupt);
        host::sigaction(SIGQUIT, &ignore, &savedQuit);
    }
    ~IgnoredInterrupts() {
        host::sigaction(SIGINT, &savedInterrupt, nullptr);
        host::sigaction(SIGQUIT, &savedQuit, nullptr);
    }
    IgnoredInterrupts(const IgnoredInterrupts&) = delete;
    IgnoredInterrupts& operator=(const IgnoredInterrupts&) = delete;
};

using Clock = std::chrono::steady_clock;

// Short pauses between looks at the child, growing to a tenth of a second: a
// quick command costs a millisecond, a long one a few wake-ups a second.
void pause(std::chrono::milliseconds& step) {
    const timespec duration{0, static_cast<long>(step.count()) * 1000000L};
    host::nanosleep(&duration, nullptr);
    step = std::min(step * 2, std::chrono::milliseconds(100));
}

// Waits for child as long as it runs.
void waitForEnd(pid_t child, int& status) {
    while (host::waitpid(child, &status, 0) != child)
        if (errno != EINTR)
            failOperation(errno, "wait for", "shell command", OperationKind::Other);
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

// The command's own group (its number is the shell's), or the shell alone.
struct SignalTarget {
    pid_t shell;
    bool wholeGroup;
};

void signalCommand(const SignalTarget& target, int signalNumber) {
    const pid_t process = target.wholeGroup ? -target.shell : target.shell;
    if (host::kill(process, signalNumber) != 0 && errno != ESRCH)
        failOperation(errno, "signal", "shell command", OperationKind::Other);
}

bool groupExists(pid_t group) {
    return host::kill(-group, 0) == 0 || errno != ESRCH;
}

// SIGTERM to the command; SIGKILL afterTerm later unless all of it ended by
// then. Returns with the shell reaped.
void endCommand(const SignalTarget& target, std::chrono::milliseconds afterTerm) {
    signalCommand(target, SIGTERM);
    const Clock::time_point deadline = Clock::now() + afterTerm;
    int status = 0;
    bool shellEnded = false;
    std::chrono::milliseconds step(1);
    for (;;) {
        shellEnded = shellEnded || reaped(target.shell, status);
        if (shellEnded && (!target.wholeGroup || !groupExists(target.shell)))
            return;
        if (Clock::now() >= deadline)
            break;
        pause(step);
    }
    signalCommand(target, SIGKILL);
    if (!shellEnded)
        waitForEnd(target.shell, status);
}

} // namespace

ShellCommandResult runShellCommand(const std::string& command,
                                   const std::vector<std::string>& arguments,
                                   const ChildOptions& options) {
    restoreChildSignal();
    SpawnSetup setup(options);
    if (!setup.ready)
        return ShellCommandResult{CommandEnd::NotStarted, ENOMEM};
    std::vector<std::string> words = {"sh", "-c", command};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::optional<IgnoredInterrupts> ignored;
    if (options.group == ChildGroup::Callers)
        ignored.emplace();
    pid_t child = 0;
    const Clock::time_point started = Clock::now();
    if (const int error = host::posixSpawn(&child, "/bin/sh", &setup.actions, &setup.attributes,
                                           argv.data(), environ);
        error != 0)
        return ShellCommandResult{CommandEnd::NotStarted, error};
    int status = 0;
    if (!options.timeLimit) {
        waitForEnd(child, status);
    } else if (!waitUntil(child, status, started + options.timeLimit->run)) {
        endCommand(SignalTarget{child, options.group == ChildGroup::Own},
                   options.timeLimit->afterTerm);
        return ShellCommandResult{CommandEnd::TimedOut, 0};
    }
    if (WIFSIGNALED(status))
        return ShellCommandResult{CommandEnd::Signalled, WTERMSIG(status)};
    return ShellCommandResult{CommandEnd::Exited, WEXITSTATUS(status)};
}

} // namespace kw
