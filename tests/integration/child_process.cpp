// SPDX-License-Identifier: MIT
#include "child_process.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kwit {

namespace {

// Finds and runs programs for the tests and makes sure none outlives its use. Each child is
// started in a process group of its own with its output going to a file, so that signals to the
// group also reach processes it started itself. A command is waited for up to a time limit, while
// a background process runs until it is stopped or its object is destroyed. Both ways share the
// same start and the same polling wait.
bool isExecutable(const std::string& path) {
    return !path.empty() && std::filesystem::is_regular_file(path) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Starts argv in a new process group; returns the child's pid.
pid_t spawn(const std::vector<std::string>& argv, const std::string& workingDirectory,
            const std::string& outputPath) {
    if (argv.empty())
        throw std::invalid_argument("spawn: empty command");
    // Built before the fork, so the child need not allocate memory before execv. The pointers
    // refer to the caller's strings, which execv takes as non-const but does not change.
    std::vector<char*> arguments;
    for (const auto& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        ::setpgid(0, 0);
        // Standard input is empty, so a program that asks for input gets an end of file and does
        // not wait.
        const int input = ::open("/dev/null", O_RDONLY);
        // Opened before the change of directory, so a relative output path is taken from the
        // directory of the test and not from workingDirectory.
        const int output = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // 126 means that the setup failed, 127 further down that the program could not be
        // executed. _exit skips the exit handlers and stream buffers copied from the parent.
        if (input < 0 || output < 0 || ::chdir(workingDirectory.c_str()) != 0)
            ::_exit(126);
        ::dup2(input, STDIN_FILENO);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        ::execv(arguments[0], arguments.data());
        ::_exit(127);
    }
    ::setpgid(child, child); // also in the parent, so the group exists before any kill
    return child;
}

// A signal is reported as shells do it: a child ended by SIGKILL, signal 9, gives 137.
int exitCodeOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Waits for child up to timeout; true with its status when it ended.
bool waitFor(pid_t child, int& status, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // WNOHANG returns 0 while the child runs. This comes before the look at the clock, so even
        // a timeout of zero checks once.
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            return true;
        if (done < 0 && errno != EINTR)
            return true; // not our child any more: nothing left to wait for
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// Directories in PATH win over the fixed ones, which are added because PATH often lacks the sbin
// directories. Empty parts of PATH are skipped, and the result is empty when nothing is found.
std::string findProgram(const std::string& name) {
    std::string searchPath;
    if (const char* path = std::getenv("PATH"))
        searchPath = path;
    searchPath += ":/usr/sbin:/usr/bin:/sbin:/bin:/usr/local/sbin:/usr/local/bin";
    std::size_t start = 0;
    while (start <= searchPath.size()) {
        std::size_t end = searchPath.find(':', start);
        if (end == std::string::npos)
            end = searchPath.size();
        const std::string directory = searchPath.substr(start, end - start);
        if (!directory.empty() && isExecutable(directory + "/" + name))
            return directory + "/" + name;
        start = end + 1;
    }
    return "";
}

CommandResult runCommand(const std::vector<std::string>& argv, const std::string& workingDirectory,
                         const std::string& outputPath, std::chrono::milliseconds timeout) {
    const pid_t child = spawn(argv, workingDirectory, outputPath);
    CommandResult result;
    int status = 0;
    if (!waitFor(child, status, timeout)) {
        // The killed child normally gives exit code 137, which a program could also return by
        // itself, so callers need this flag to tell the two apart.
        result.timedOut = true;
        ::kill(-child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ::kill(-child, SIGKILL); // anything the program left behind in its group
    result.exitCode = exitCodeOf(status);
    // Read after the group has been killed, so that leftover processes do not go on adding to the
    // file.
    result.output = readWhole(outputPath);
    return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv,
                                     const std::string& workingDirectory,
                                     const std::string& outputPath)
    : pid_(spawn(argv, workingDirectory, outputPath)) {}

BackgroundProcess::~BackgroundProcess() {
    stop();
}

bool BackgroundProcess::running() {
    // Once the child is reaped, its pid may belong to another process, so it is not waited for
    // again.
    if (reaped_)
        return false;
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_ || (done < 0 && errno != EINTR))
        reaped_ = true;
    return !reaped_;
}

void BackgroundProcess::stop(std::chrono::milliseconds grace) {
    // The pid is -1 after the first stop, which makes later calls, such as the destructor's, do
    // nothing.
    if (pid_ <= 0)
        return;
    if (!reaped_) {
        ::kill(-pid_, SIGTERM);
        int status = 0;
        // SIGTERM gives the process time to end by itself; only after the grace period is the
        // group killed.
        if (!waitFor(pid_, status, grace)) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        reaped_ = true;
    }
    ::kill(-pid_, SIGKILL); // session children of a server that outlived it
    pid_ = -1;
}

// The port is free again when this returns, so another process may take it first; a caller has to
// be ready to try another one.
int freeLoopbackPort() {
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    if (sock < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, and getsockname then tells which one it is.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(sock);
        throw std::runtime_error("cannot bind a loopback port");
    }
    ::close(sock);
    return ntohs(address.sin_port);
}

} // namespace kwit
