// SPDX-License-Identifier: MIT
#include "platform/paths.h"

#include "platform/host_calls.h"

#include <climits>

namespace kw {

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string directoryOrCurrent(const std::string& directory) {
    return directory.empty() ? "." : directory;
}

std::string withoutTrailingSeparators(std::string path) {
    // The size check keeps the root: "///" becomes "/", not an empty path.
    while (path.size() > 1 && path.back() == pathSeparator)
        path.pop_back();
    return path;
}

std::string pathInDirectory(std::string_view directory, std::string_view name) {
    std::string path(directory);
    // An empty directory gives the bare name, not a name under the root.
    if (!path.empty() && path.back() != pathSeparator)
        path += pathSeparator;
    path += name;
    return path;
}

bool hasMessageExtension(std::string_view name) {
    if (name.size() < 4)
        return false;
    const std::string_view extension = name.substr(name.size() - 4);
    // Setting bit 0x20 turns an ASCII capital into its small letter, so ".MSG" and ".Msg" match
    // too.
    return extension[0] == '.' && (extension[1] | 0x20) == 'm' && (extension[2] | 0x20) == 's' &&
           (extension[3] | 0x20) == 'g';
}

namespace {

std::string currentDirectory() {
    char buffer[PATH_MAX];
    if (host::getcwd(buffer, sizeof buffer) == nullptr)
        return "/";
    return buffer;
}

// Drops "." components and repeated "/"; ".." stays, since links are kept.
std::string withoutDotComponents(const std::string& path) {
    std::string result;
    std::size_t start = 0;
    // Each part is written behind a "/", so the result is always absolute: "/a/./b//c" gives
    // "/a/b/c". A trailing "/" leads to one last, empty part, which is dropped.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string_view part(path.data() + start, end - start);
        if (!part.empty() && part != ".") {
            result += '/';
            result += part;
        }
        start = end + 1;
    }
    return result.empty() ? "/" : result;
}

} // namespace

std::string ownProgramPath(const char* startedAs) {
    const std::string given = startedAs == nullptr ? "" : startedAs;
    if (given.find('/') != std::string::npos) {
        if (given.front() == '/')
            return withoutDotComponents(given);
        // Right only while the current directory is still the one the program was started in.
        return withoutDotComponents(currentDirectory() + "/" + given);
    }
    char buffer[PATH_MAX];
    // A bare name was found through a search, so the system is asked for the running file. One
    // byte stays spare, and the length ends the string.
    const ssize_t length = host::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return withoutDotComponents(currentDirectory() + "/" + given);
    return std::string(buffer, static_cast<std::size_t>(length));
}

} // namespace kw
