/*
 * Starts the operator's editor as a child shell and reports how it ended. chosenEditor supplies
 * the command text and runEditor joins the file's path to it, spawns /bin/sh and blocks until that
 * child is gone. A guard object keeps the two keyboard signals ignored in the tool from before the
 * spawn until every return path, while the spawn attributes undo this for the child.
 */
#include "tool/editor_run.h"

#include "platform/host_calls.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace kw {

namespace {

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
    // A copy would put the saved handlers back a second time, at the end of its own lifetime.
    IgnoredInterrupts(const IgnoredInterrupts&) = delete;
    IgnoredInterrupts& operator=(const IgnoredInterrupts&) = delete;
};

} // namespace

// A variable set to the empty string counts as unset: VISUAL="" with EDITOR=nano gives "nano".
std::string chosenEditor() {
    for (const char* variable : {"VISUAL", "EDITOR"})
        if (const char* value = std::getenv(variable); value != nullptr && *value != '\0')
            return value;
    return "vi";
}

EditorEnd runEditor(const std::string& editor, const std::string& path) {
    EditorEnd end;
    // For "nano -w" the shell gets nano -w "$1": it splits off the option, while the quotes keep a
    // path with spaces in one piece. The second "sh" in argv fills $0, so the path lands in $1.
    const std::string command = editor + " \"$1\"";
    std::vector<char*> argv = {const_cast<char*>("sh"),
                               const_cast<char*>("-c"),
                               const_cast<char*>(command.c_str()),
                               const_cast<char*>("sh"),
                               const_cast<char*>(path.c_str()),
                               nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    // An ignored signal stays ignored across exec, so without this reset the editor would inherit
    // the tool's SIG_IGN.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    IgnoredInterrupts ignored;
    pid_t child = 0;
    const int spawned =
        host::posixSpawn(&child, "/bin/sh", nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        // posix_spawn returns its error instead of setting errno; it is stored there for the
        // caller.
        errno = spawned;
        return end;
    }
    // This says only that the shell was launched: an editor the shell cannot find still counts as
    // started and shows as exit code 127.
    end.started = true;
    int status = 0;
    while (host::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            // When the wait itself fails the real status is unknown; -1 keeps it apart from a
            // successful exit 0.
            end.exited = true;
            end.exitCode = -1;
            return end;
        }
    }
    if (WIFEXITED(status)) {
        end.exited = true;
        end.exitCode = WEXITSTATUS(status);
    } else {
        end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return end;
}

} // namespace kw
