// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace kwit {

// The path of an installed program found on PATH or in the usual system
// directories (binkd lives in /usr/sbin); empty when it is not installed.
std::string findProgram(const std::string& name);

struct CommandResult {
    int exitCode = -1; // 128 + signal number when it was killed
    bool timedOut = false;
    std::string output; // standard output and standard error together
};

// Runs argv[0] with its arguments in workingDirectory, standard input from
// /dev/null, output captured through outputPath. The whole process group is
// killed when it has not ended within timeout.
CommandResult runCommand(const std::vector<std::string>& argv, const std::string& workingDirectory,
                         const std::string& outputPath, std::chrono::milliseconds timeout);

// A program started in the background in a process group of its own. The
// destructor stops the whole group, so no child outlives the test, whatever
// path the test takes out of its scope.
class BackgroundProcess {
  public:
    BackgroundProcess(const std::vector<std::string>& argv, const std::string& workingDirectory,
                      const std::string& outputPath);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    bool running();
    // SIGTERM to the group, then SIGKILL when it has not ended within grace.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
int freeLoopbackPort();

// Waits, polling, until predicate holds or timeout has passed; returns the
// predicate's last value.
template <typename Predicate>
bool waitUntil(Predicate predicate, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return predicate();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace kwit
