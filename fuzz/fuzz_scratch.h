// SPDX-License-Identifier: MIT
#pragma once

// A scratch directory of the fuzz process's own (on /dev/shm where there is
// one, so that the fsyncs of the code under test cost nothing), files in
// it, output captured into files (keywarden-tool's as well), and a snapshot
// of a tree to tell whether something was changed.

#include "fuzz_check.h"
#include "tool/tool_output.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fuzz {

// The process's scratch directory, without a final "/"; made once, removed
// when the process exits (it stays after a finding, to be looked at).
inline const std::string& scratchRoot() {
    static const std::string root = [] {
        const std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        const std::string path = base + "/keywarden-fuzz-" + std::to_string(::getpid());
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        return path;
    }();
    static const bool removedAtExit = std::atexit([] {
                                          std::error_code ignored;
                                          std::filesystem::remove_all(scratchRoot(), ignored);
                                      }) == 0;
    (void)removedAtExit;
    return root;
}

// An empty directory of that name inside the scratch directory.
inline std::string freshDirectory(const std::string& name) {
    const std::string path = scratchRoot() + "/" + name;
    std::error_code ignored;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

inline void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good());
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A descriptor on an empty file of the scratch directory, for output to be
// read back afterwards.
struct CapturedOutput {
    std::string path;
    int fd = -1;

    explicit CapturedOutput(const std::string& name) : path(scratchRoot() + "/" + name) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        FUZZ_CHECK(fd >= 0);
    }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;
    ~CapturedOutput() { ::close(fd); }

    std::string text() const { return readFile(path); }
};

// keywarden-tool's standard output and standard error, each captured into a
// file of the scratch directory as the bytes the tool writes (no terminal
// conversion). Give output to the command, read the texts afterwards.
struct CapturedToolOutput {
    CapturedOutput out;
    CapturedOutput err;
    kw::ToolOutput output;

    CapturedToolOutput(const std::string& outName, const std::string& errName)
        : out(outName), err(errName) {
        output.out.descriptor = out.fd;
        output.out.charset = kw::ConsoleCharset::Bytes;
        output.err.descriptor = err.fd;
        output.err.charset = kw::ConsoleCharset::Bytes;
    }
};

// Works in directory until the end of the scope, then returns to where the
// process was (libFuzzer reads its corpus by relative paths).
struct InDirectory {
    std::filesystem::path previous = std::filesystem::current_path();

    explicit InDirectory(const std::string& directory) {
        FUZZ_CHECK(::chdir(directory.c_str()) == 0);
    }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;
    ~InDirectory() { FUZZ_CHECK(::chdir(previous.c_str()) == 0); }
};

// Every entry under root with its kind, mode, size and bytes, in name
// order: equal snapshots mean nothing was created, removed or changed.
inline std::string treeSnapshot(const std::string& root) {
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        struct stat status {};
        FUZZ_CHECK(::lstat(entry.path().c_str(), &status) == 0);
        std::string line = entry.path().string() + " " + std::to_string(status.st_mode) + " " +
                           std::to_string(status.st_size);
        if (S_ISREG(status.st_mode))
            line += " " + readFile(entry.path());
        entries.push_back(line);
    }
    std::sort(entries.begin(), entries.end());
    std::string snapshot;
    for (const std::string& line : entries)
        snapshot += line + '\n';
    return snapshot;
}

// The input cut at each zero byte into at most count pieces (the last one
// keeps the rest); missing pieces are empty.
inline std::vector<std::string_view> pieces(std::string_view bytes, std::size_t count) {
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < count) {
        const std::size_t zero = bytes.find('\0');
        if (zero == std::string_view::npos)
            break;
        parts.push_back(bytes.substr(0, zero));
        bytes.remove_prefix(zero + 1);
    }
    parts.push_back(bytes);
    parts.resize(count);
    return parts;
}

} // namespace fuzz
