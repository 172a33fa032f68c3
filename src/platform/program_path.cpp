/*
 * Finds the absolute path of the running program by working on text, without checking that the
 * result exists. A starting path that holds a "/" is made absolute against the current directory
 * and tidied, while a bare name gives way to what the /proc/self/exe link says. If that link
 * cannot be read, the bare name is taken as lying in the current directory.
 */
#include "platform/program_path.h"

#include "platform/host_calls.h"

#include <climits>
#include <string_view>

namespace kw {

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
    // The bound includes size() so that a path ending in "/" yields one last empty part, which is
    // skipped. "/srv/./kw//bin" becomes "/srv/kw/bin".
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
        return withoutDotComponents(currentDirectory() + "/" + given);
    }
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t length = host::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return withoutDotComponents(currentDirectory() + "/" + given);
    return std::string(buffer, static_cast<std::size_t>(length));
}

} // namespace kw
