// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kwtest {

// A fresh directory under the system's temporary directory, removed again by
// the destructor.
struct ScratchDir {
    std::string path;

    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string operator/(std::string_view name) const { return path + "/" + std::string(name); }
};

void writeFile(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);
bool exists(const std::string& path);
void makeDirectory(const std::string& path);
std::vector<std::string> fileNames(const std::string& directory);

struct ProcessResult {
    int exitCode = -1;
    std::string output; // standard output
};

// Runs program with no arguments in workingDirectory; standard output is
// captured (or sent to stdoutPath when given).
ProcessResult runProgram(const std::string& program, const std::string& workingDirectory,
                         const std::string& stdoutPath = "");

// Splits console output at LF.
std::vector<std::string> outputLines(const std::string& output);
// Splits a log at CR LF.
std::vector<std::string> crlfLines(const std::string& bytes);

// The robot's own characters as strings.
inline const std::string block = "\xFE"; // "■"
inline const std::string rule = "\xC4";  // "─"
std::string repeat(const std::string& text, int count);

} // namespace kwtest
