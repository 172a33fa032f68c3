// SPDX-License-Identifier: MIT
#include "support/command_run.h"

#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kwtest {

namespace {

// What the child needs between fork and exec, made before the fork: a child
// of a threaded test may only make async-signal-safe calls until it execs.
struct ChildExec {
    // The pointer vectors point into the strings held here. Once they are filled, the strings must
    // not be changed or added to. A copy of this struct would point into the original's strings,
    // while moving the vectors leaves the strings where they are.
    std::vector<std::string> arguments;
    std::vector<char*> argumentPointers;
    std::vector<std::string> environment;
    std::vector<char*> environmentPointers;
};

// Places all the strings first and takes the pointers afterwards, because a vector that grows
// moves its strings and would leave earlier pointers dangling.
ChildExec childExec(const std::vector<std::string>& argv, const CommandSetup& setup) {
    ChildExec exec;
    exec.arguments = argv;
    for (char** entry = environ; *entry != nullptr; ++entry)
        exec.environment.emplace_back(*entry);
    for (const auto& [name, value] : setup.env) {
        // An inherited entry of the same name is dropped before the new one is added. The
        // character after the name must be "=", so setting PATH removes "PATH=/bin" but not
        // "PATHS=x".
        std::erase_if(exec.environment, [&name](const std::string& entry) {
            return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
                   entry[name.size()] == '=';
        });
        exec.environment.push_back(name + "=" + value);
    }
    for (std::string& argument : exec.arguments)
        exec.argumentPointers.push_back(argument.data());
    // execve finds the end of each list by a null pointer.
    exec.argumentPointers.push_back(nullptr);
    for (std::string& entry : exec.environment)
        exec.environmentPointers.push_back(entry.data());
    exec.environmentPointers.push_back(nullptr);
    return exec;
}

// Either becomes the program or ends the child: 126 if the directory cannot be entered, 127 if the
// exec fails. _exit skips the exit handlers and stream buffers the child inherited from the test.
[[noreturn]] void execInChild(const ChildExec& exec, const CommandSetup& setup) {
    if (::chdir(setup.workingDirectory.c_str()) != 0)
        ::_exit(126);
    // The alarm outlives the exec: a program that hangs ends all the same.
    if (setup.timeLimit != 0)
        ::alarm(setup.timeLimit);
    ::execve(exec.argumentPointers[0], exec.argumentPointers.data(),
             exec.environmentPointers.data());
    ::_exit(127);
}

int exitCodeOf(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal gives 128 plus the signal's number, so SIGKILL, which is 9,
    // gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

CommandResult runCommand(const std::vector<std::string>& argv, const CommandSetup& setup) {
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0)
        throw std::runtime_error("pipe failed");
    const ChildExec exec = childExec(argv, setup);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        // The child must also give up its copy of the write end of its own input; while that
        // stayed open, it would not see the end of the input.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            ::close(fd);
        execInChild(exec, setup);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The input is small: it fits the pipe's buffer.
    if (!setup.input.empty() && ::write(in[1], setup.input.data(), setup.input.size()) !=
                                    static_cast<ssize_t>(setup.input.size()))
        throw std::runtime_error("write to child failed");
    ::close(in[1]);
    CommandResult result;
    // Both outputs are watched together. Reading one to its end first could hang for good if the
    // child filled the pipe of the other.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* targets[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        // The wait itself has no limit; a program that hangs is ended by the alarm set in the
        // child.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[k].fd, buffer, sizeof buffer);
            if (got > 0) {
                targets[k]->append(buffer, static_cast<std::size_t>(got));
            } else {
                ::close(fds[k].fd);
                // poll skips a negative descriptor, so a finished pipe takes no further part while
                // the other is still read.
                fds[k].fd = -1;
                --open;
            }
        }
    }
    // The child is waited for after its output has been drained, since a child blocked on a full
    // pipe would not end.
    result.exitCode = exitCodeOf(child);
    return result;
}

CommandResult runOnTerminal(const std::vector<std::string>& argv, const CommandSetup& setup) {
    int master = -1;
    const ChildExec exec = childExec(argv, setup);
    // The child gets the terminal as its standard input, output and error, which is why everything
    // arrives in out and err stays empty.
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (child < 0)
        throw std::runtime_error("forkpty failed");
    if (child == 0)
        execInChild(exec, setup);
    CommandResult result;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got > 0)
            result.out.append(buffer, static_cast<std::size_t>(got));
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break; // EIO once the child has closed the terminal
    }
    ::close(master);
    result.exitCode = exitCodeOf(child);
    return result;
}

} // namespace kwtest
