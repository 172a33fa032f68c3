// SPDX-License-Identifier: MIT
#include "support/scratch_dir.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace kwtest {

// Gives tests a private directory, plain file helpers, a way to run a program and splitters for
// what it wrote. A ScratchDir owns its directory from constructor to destructor, and the helpers
// report failure by exception so that a broken setup stops the test. runProgram returns the output
// as one string, which outputLines or crlfLines then cuts into lines.
ScratchDir::ScratchDir() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/kwtest-XXXXXX";
    // mkdtemp writes the real name over the X characters in place, so pattern must be writable and
    // holds the path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // A test may have taken the owner's rights from the directory, and without them remove_all
    // could not empty it. Errors go to ignored because a destructor must not throw.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path, ignored);
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this one test covers both opening
    // and writing.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
    std::error_code ignored;
    // symlink_status does not follow links, so a link whose target is missing still counts as
    // existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

void makeDirectory(const std::string& path) {
    std::filesystem::create_directories(path);
}

std::vector<std::string> fileNames(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives names in no fixed order; sorting lets tests compare the list
    // directly.
    std::sort(names.begin(), names.end());
    return names;
}

ProcessResult runProgram(const std::string& program, const std::string& workingDirectory,
                         const std::string& stdoutPath) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    // The child leaves through _exit, so it neither flushes stdio buffers copied from the parent
    // nor runs the parent's exit handlers.
    if (child == 0) {
        if (::chdir(workingDirectory.c_str()) != 0)
            ::_exit(126);
        int out = pipeEnds[1];
        // The file must already exist, since there is no O_CREAT. Nothing reaches the pipe then,
        // and output stays empty.
        if (!stdoutPath.empty())
            out = ::open(stdoutPath.c_str(), O_WRONLY);
        ::dup2(out, STDOUT_FILENO);
        ::close(pipeEnds[0]);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    ProcessResult result;
    char buffer[4096];
    ssize_t got = 0;
    // Reading to the end comes before waitpid: a child that fills the pipe would otherwise block
    // while the parent waits for it.
    while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Death by a signal is given the way a shell does it: signal 9 becomes 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::vector<std::string> outputLines(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final LF adds no empty line: "a\nb\n" gives "a" and "b", as "a\nb" does.
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        lines.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> crlfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        // A CR or LF on its own stays inside its line; only the pair separates.
        std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string repeat(const std::string& text, int count) {
    std::string result;
    for (int k = 0; k < count; ++k)
        result += text;
    return result;
}

} // namespace kwtest
