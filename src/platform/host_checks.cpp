// SPDX-License-Identifier: MIT
#include "platform/host_checks.h"

#include "platform/host_calls.h"
#include "platform/paths.h"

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

// Answers questions about access, accounts, links and the terminal by asking the host afresh each
// time; nothing is cached, so an answer can be out of date by the time it is acted on. Failures
// come back as false, an empty optional, zero or a substitute value rather than ending the run.
// The account lookups fall back on the plain number, and readSecretLine builds on readInputLine.
bool mayRead(const std::string& path) {
    return host::access(path.c_str(), R_OK) == 0;
}

bool mayList(const std::string& directory) {
    return host::access(directory.c_str(), R_OK | X_OK) == 0;
}

bool mayChangeEntries(const std::string& directory) {
    return host::access(directory.c_str(), W_OK | X_OK) == 0;
}

bool mayWrite(const std::string& path) {
    return host::access(path.c_str(), W_OK) == 0;
}

std::optional<std::string> realPathOf(const std::string& path) {
    char resolved[PATH_MAX];
    if (host::realpath(path.c_str(), resolved) == nullptr)
        return std::nullopt;
    return std::string(resolved);
}

// The effective group is tested separately because getgroups need not include it in its list.
bool runningUserIsInGroup(gid_t group) {
    if (host::getegid() == group)
        return true;
    // A size of 0 asks only for the number of groups. Should the list grow before the second call,
    // that call returns -1, the loop does not run and the answer is false.
    const int count = host::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = host::getgroups(count, groups.data());
    for (int k = 0; k < got; ++k)
        if (groups[static_cast<std::size_t>(k)] == group)
            return true;
    return false;
}

// The strings of account point into buffer, so the name is copied into the result before buffer
// goes. A failed lookup or unknown user gives the number as text, such as "1000".
std::string userName(uid_t user) {
    std::vector<char> buffer(16384);
    passwd account{};
    passwd* found = nullptr;
    if (host::getpwuid_r(user, &account, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr)
        return std::to_string(user);
    return account.pw_name;
}

std::optional<uid_t> userNamed(const std::string& name) {
    std::vector<char> buffer(16384);
    passwd account{};
    passwd* found = nullptr;
    if (host::getpwnam_r(name.c_str(), &account, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr)
        return account.pw_uid;
    // The name lookup comes first, so an account whose name is all digits wins over the number.
    // Nine digits give at most 999999999, which fits uid_t and keeps std::stoul from throwing; ten
    // could exceed 32 bits.
    if (!name.empty() && name.size() <= 9 &&
        name.find_first_not_of("0123456789") == std::string::npos)
        return static_cast<uid_t>(std::stoul(name));
    return std::nullopt;
}

unsigned long linkCount(const std::string& path) {
    struct stat info {};
    if (host::stat(path.c_str(), &info) != 0)
        return 0;
    return static_cast<unsigned long>(info.st_nlink);
}

std::string groupName(gid_t group) {
    // The entry's member list is stored in this buffer too, so it is larger than the one for
    // users. If it is still too small, the lookup fails and the number is returned.
    std::vector<char> buffer(65536);
    ::group entry{};
    ::group* found = nullptr;
    if (host::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr)
        return std::to_string(group);
    return entry.gr_name;
}

bool makeDirectories(const std::string& path, mode_t permissions) {
    struct stat info {};
    if (host::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        errno = ENOTDIR;
        return false;
    }
    const std::string parent = directoryOf(withoutTrailingSeparators(path));
    // Parents are made first, from the top down, with 0755; only the last directory gets
    // permissions, and the umask cuts both. "." and "/" end the recursion.
    if (parent != "." && parent != "/" && !makeDirectories(parent, 0755))
        return false;
    // EEXIST counts as success, so a directory that another process made since the stat above is
    // no failure.
    return host::mkdir(path.c_str(), permissions) == 0 || errno == EEXIST;
}

bool makeSymbolicLink(const std::string& target, const std::string& path) {
    return host::symlink(target.c_str(), path.c_str()) == 0;
}

std::string workingDirectory() {
    char buffer[PATH_MAX];
    if (host::getcwd(buffer, sizeof buffer) == nullptr)
        return "/";
    return buffer;
}

std::string systemErrorText(int osError) {
    return std::strerror(osError);
}

std::optional<std::string> readInputLine() {
    std::string line;
    bool gotAny = false;
    char c = 0;
    ssize_t got = 0;
    // One byte at a time, so nothing behind the newline is taken from standard input and a later
    // reader still finds it. "ab\n" gives "ab", "\n" an empty line, and "ab" at the end of input
    // still gives "ab".
    while ((got = host::read(STDIN_FILENO, &c, 1)) == 1 || (got < 0 && errno == EINTR)) {
        if (got < 0)
            continue;
        gotAny = true;
        if (c == '\n')
            break;
        line += c;
    }
    if (!gotAny)
        return std::nullopt;
    return line;
}

std::optional<std::string> readSecretLine(const std::string& prompt) {
    const bool terminal = host::isatty(STDIN_FILENO) == 1;
    termios saved{};
    if (terminal && host::tcgetattr(STDIN_FILENO, &saved) == 0) {
        std::fputs(prompt.c_str(), stderr);
        std::fflush(stderr);
        termios quiet = saved;
        // Only ECHO is cleared, so the terminal still delivers whole lines and backspace works.
        // TCSAFLUSH also discards what was typed before the prompt.
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        host::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::optional<std::string> line = readInputLine();
    if (terminal) {
        host::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    // A line ending in "\r\n" arrives here as "secret\r"; one CR is dropped.
    if (line && !line->empty() && line->back() == '\r')
        line->pop_back();
    return line;
}

} // namespace kw
