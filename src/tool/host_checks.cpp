/*
 * Thin wrappers around POSIX calls that tell what the running user may do with a path, where links
 * lead and what an id is called, and that make directories and links or read a line without echo.
 * No function keeps state of its own. Failure comes back as false, an empty optional or a fallback
 * value, and a caller wanting the reason hands errno to systemErrorText before another call
 * changes it.
 */
#include "tool/host_checks.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace kw {

// access() judges by the real user and group ids, not the effective ones; the other three checks
// below work the same way.
bool mayRead(const std::string& path) {
    return ::access(path.c_str(), R_OK) == 0;
}

bool mayList(const std::string& directory) {
    return ::access(directory.c_str(), R_OK | X_OK) == 0;
}

bool mayChangeEntries(const std::string& directory) {
    return ::access(directory.c_str(), W_OK | X_OK) == 0;
}

bool mayWrite(const std::string& path) {
    return ::access(path.c_str(), W_OK) == 0;
}

std::optional<std::string> realPathOf(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

bool isSymbolicLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::optional<std::string> linkTarget(const std::string& path) {
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the returned length alone marks the end of the
    // target.
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (length < 0)
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
}

bool runningUserIsInGroup(gid_t group) {
    // POSIX leaves open whether getgroups lists the effective group, so that one is compared
    // first.
    if (::getegid() == group)
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int k = 0; k < got; ++k)
        if (groups[static_cast<std::size_t>(k)] == group)
            return true;
    return false;
}

std::string userName(uid_t user) {
    const passwd* account = ::getpwuid(user);
    return account != nullptr ? account->pw_name : std::to_string(user);
}

std::string groupName(gid_t group) {
    const ::group* entry = ::getgrgid(group);
    return entry != nullptr ? entry->gr_name : std::to_string(group);
}

// Works from the top down by calling itself for the parent. With only /srv present, "/srv/kw/bot"
// and 0750 make /srv/kw with 0755, then bot with 0750, both narrowed by the umask. A directory
// that already exists keeps its permissions.
bool makeDirectories(const std::string& path, mode_t permissions) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        errno = ENOTDIR;
        return false;
    }
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    if (slash != std::string::npos && slash > 0 && !makeDirectories(trimmed.substr(0, slash), 0755))
        return false;
    return ::mkdir(path.c_str(), permissions) == 0 || errno == EEXIST;
}

bool makeSymbolicLink(const std::string& target, const std::string& path) {
    return ::symlink(target.c_str(), path.c_str()) == 0;
}

std::string workingDirectory() {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr)
        return "/";
    return buffer;
}

std::string systemErrorText(int osError) {
    return std::strerror(osError);
}

std::optional<std::string> readSecretLine(const std::string& prompt) {
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    termios saved{};
    if (terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
        std::fputs(prompt.c_str(), stderr);
        std::fflush(stderr);
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    bool gotAny = false;
    char c = 0;
    ssize_t got = 0;
    while ((got = ::read(STDIN_FILENO, &c, 1)) == 1 || (got < 0 && errno == EINTR)) {
        if (got < 0)
            continue;
        // Set before the line end is tested, so an empty line returns "" while end of input
        // without a byte returns nullopt.
        gotAny = true;
        if (c == '\n')
            break;
        line += c;
    }
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // With echo off the user's Enter moved no cursor, so the line break is written here.
        std::fputs("\n", stderr);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (!gotAny)
        return std::nullopt;
    return line;
}

} // namespace kw
