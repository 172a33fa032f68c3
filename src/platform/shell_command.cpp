/*
 * Runs one command in a child shell and reports how it ended. The child's streams and signal state
 * are prepared in a SpawnSetup, which posix_spawn applies in the child, so this process's own
 * output and signal mask stay as they are. SIGCHLD is put back to its default first, since the
 * later wait depends on it. A shell that cannot be started is returned as a result, whereas a
 * failed wait throws.
 */
#include "platform/shell_command.h"

#include "platform/host_calls.h"
#include "platform/runtime_failure.h"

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

    // Each early exit releases just what has been initialised so far and leaves ready false, which
    // tells the destructor that nothing is left to release.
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
        // The chain stops at the first failure. The dup2 action makes the child's standard output
        // a copy of its standard error, and the two flags are needed because the mask and the
        // default set are ignored without them.
        ready = posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO) == 0 &&
                posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
                posix_spawnattr_setsigdefault(&attributes, &reset) == 0 &&
                posix_spawnattr_setflags(&attributes,
                                         POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
        // The destructor skips an object that is not ready, so both parts are released here.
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
    // A copy would destroy the same attributes and actions twice.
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

} // namespace

ShellCommandResult runShellCommand(const std::string& command) {
    restoreChildSignal();
    SpawnSetup setup;
    // A setup that failed is reported as ENOMEM, whichever of its calls failed.
    if (!setup.ready)
        return ShellCommandResult{CommandEnd::NotStarted, ENOMEM};
    // The argument array needs writable character pointers, so the texts are held in local strings
    // that outlive the spawn call.
    std::string shellName = "sh";
    std::string option = "-c";
    std::string text = command;
    std::array<char*, 4> argv = {shellName.data(), option.data(), text.data(), nullptr};
    pid_t child = 0;
    // posix_spawn returns its error number directly, so errno is not consulted here.
    if (const int error = host::posixSpawn(&child, "/bin/sh", &setup.actions, &setup.attributes,
                                           argv.data(), environ);
        error != 0)
        return ShellCommandResult{CommandEnd::NotStarted, error};
    int status = 0;
    // A signal handled during the wait interrupts it without ending the child, so the wait starts
    // again.
    while (host::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            failOperation(errno, "wait for", "shell command", OperationKind::Other);
    }
    // The status is decoded by kind: "exit 3" gives Exited with 3, and a shell killed by SIGKILL
    // gives Signalled with 9. A command the shell cannot find is still Exited, with 127.
    if (WIFSIGNALED(status))
        return ShellCommandResult{CommandEnd::Signalled, WTERMSIG(status)};
    return ShellCommandResult{CommandEnd::Exited, WEXITSTATUS(status)};
}

} // namespace kw
