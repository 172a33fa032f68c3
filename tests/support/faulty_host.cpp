// SPDX-License-Identifier: MIT
// The tests' implementation of the robot's host calls: each call is counted
// and recorded, may be made to fail, and is otherwise passed on as it is.

#include "platform/host_calls.h"
#include "support/host_faults.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kwtest {

namespace {

// A fault that hits once: plannedOutcome removes it when it takes effect. The path part is a plain
// substring here, so a "$" at its end has no special meaning, unlike in CallPattern.
struct PlannedFault {
    std::string operation;
    std::string pathPart;
    // The number of matching calls to let through first; with 2 the third one fails.
    int skip;
    int osError;
};

// A call pattern: operation and a part of the path (ending in "$": the end
// of the path).
struct CallPattern {
    std::string operation;
    std::string pathPart;

    // The operation must be equal as a whole, while the path need only hold the part. With
    // "passwords.lst$" the path "/d/passwords.lst" matches and "/d/passwords.lst.old" does not.
    bool matches(std::string_view op, const std::string& path) const {
        if (op != operation)
            return false;
        if (!pathPart.empty() && pathPart.back() == '$')
            return path.ends_with(std::string_view(pathPart).substr(0, pathPart.size() - 1));
        // An empty part is found in any path, so such a pattern goes by the operation alone.
        return path.find(pathPart) != std::string::npos;
    }
};

// The state shared by all host calls of the process. What comes from the environment is set once
// in state() and is not touched by clearFaults.
struct FaultyHost {
    // Faults added by injectFault, looked through in the order they were added.
    std::vector<PlannedFault> planned;
    std::vector<std::pair<CallPattern, int>> alwaysFail; // from KEYWARDEN_FAULT_ALWAYS
    std::optional<CallPattern> killAfter;                // from KEYWARDEN_KILL_AFTER
    // Matching calls that must still succeed before the signal is raised. A start of 0 goes to -1
    // at the first match, so no signal is sent.
    long killCountdown = 0;
    int killSignal = SIGKILL;
    // From KEYWARDEN_REPLACE_BEFORE: another writer of a file.
    std::optional<CallPattern> replaceBefore;
    // Matching calls are counted from 1. With a first of 2 and a count of 3 the file is replaced
    // before the second, third and fourth match.
    long replaceFirst = 0;
    long replaceCount = 0;
    long replaceSeen = 0;
    std::string replaceSource;
    std::string replaceTarget;
    std::vector<HostCall> calls;
    // Counts on when clearHostCalls empties the record, so the numbers in failAt refer to calls
    // since the start of the process.
    long callCount = 0;
    std::map<long, int> failAt; // from KEYWARDEN_FAULT_AT: call number, errno

    // Empty means that no trace is written.
    std::string tracePath;
    std::string keepDirectory;
    bool fixedClock = false;
    long clockSeconds = 0;
    // Descriptors opened through the host and not closed yet, with the path given to open. They
    // serve to name calls made by descriptor and to find leaks.
    std::map<int, std::string> openDescriptors;
    std::map<DIR*, std::string> openListings;
    // Descriptors closed a second time through the host; -1 stands for a directory listing.
    std::vector<int> doubleCloses;
    std::set<int> closedDescriptors; // closed through the host, not opened again
};

void writeTrace();

// Builds the state at the first use, reading the environment that one time, so a variable set
// later in the same process has no effect. The trace and any late host calls at exit still need
// the object, which is why it is not destroyed.
FaultyHost& state() {
    static FaultyHost* host = [] {
        auto* created = new FaultyHost; // lives to the very end of the process
        if (const char* at = std::getenv(std::string(faultAtVariable).c_str())) {
            // "N:E" or "N:short", several separated by ",".
            for (const char* item = at; *item != '\0';) {
                char* rest = nullptr;
                const long call = std::strtol(item, &rest, 10);
                // A bare call number, without ":", fails with EIO. "12:28,40:short" makes call 12
                // fail with errno 28 and call 40 move part of its bytes.
                int osError = EIO;
                if (*rest == ':') {
                    ++rest;
                    if (std::strncmp(rest, "short", 5) == 0) {
                        osError = shortTransfer;
                        rest += 5;
                    } else if (std::strncmp(rest, "throw", 5) == 0) {
                        // This item and "nomem" below make the host call throw instead of
                        // returning an error, which plannedOutcome carries out.
                        osError = throwUnexpected;
                        rest += 5;
                    } else if (std::strncmp(rest, "nomem", 5) == 0) {
                        osError = throwNoMemory;
                        rest += 5;
                    } else {
                        osError = static_cast<int>(std::strtol(rest, &rest, 10));
                    }
                }
                created->failAt[call] = osError;
                // Anything other than a comma after an item ends the parsing, and the rest of the
                // text is dropped.
                item = *rest == ',' ? rest + 1 : rest + std::strlen(rest);
            }
        }
        // "OP:PATHPART:ERRNO", several separated by ",".
        if (const char* always = std::getenv(std::string(faultAlwaysVariable).c_str())) {
            std::string items = always;
            // The loop also runs for the last item, which has no comma behind it: end is then the
            // size of the text, and end + 1 stops the loop.
            for (std::size_t at = 0; at <= items.size();) {
                const std::size_t end = std::min(items.find(',', at), items.size());
                const std::string item = items.substr(at, end - at);
                // Splitting at the first and the last colon lets the path part hold colons itself:
                // "rename:a:b:5" gives the operation "rename", the part "a:b" and errno 5.
                const std::size_t first = item.find(':');
                const std::size_t last = item.rfind(':');
                // An item with fewer than two colons is passed over.
                if (first != std::string::npos && last != first)
                    created->alwaysFail.push_back(
                        {CallPattern{item.substr(0, first),
                                     item.substr(first + 1, last - first - 1)},
                         std::atoi(item.c_str() + last + 1)});
                at = end + 1;
            }
        }
        // "OP:PATHPART:K[:SIGNAL]": SIGKILL (or SIGNAL) right after the K-th
        // such call succeeded.
        if (const char* kill = std::getenv(std::string(killAfterVariable).c_str())) {
            // This text is split at each colon, so here the path part cannot contain one.
            std::vector<std::string> fields;
            std::string item = kill;
            for (std::size_t at = 0; at <= item.size();) {
                const std::size_t end = std::min(item.find(':', at), item.size());
                fields.push_back(item.substr(at, end - at));
                at = end + 1;
            }
            // With fewer than three fields no kill is set up; the signal is optional and stays
            // SIGKILL when it is not given.
            if (fields.size() >= 3) {
                created->killAfter = CallPattern{fields[0], fields[1]};
                created->killCountdown = std::atol(fields[2].c_str());
                if (fields.size() >= 4)
                    created->killSignal = std::atoi(fields[3].c_str());
            }
        }
        // "OP:PATHPART:FIRST:COUNT:SOURCE:TARGET".
        if (const char* replace = std::getenv(std::string(replaceBeforeVariable).c_str())) {
            std::vector<std::string> fields;
            std::string item = replace;
            for (std::size_t at = 0; at <= item.size();) {
                const std::size_t end = std::min(item.find(':', at), item.size());
                fields.push_back(item.substr(at, end - at));
                at = end + 1;
            }
            // Exactly six fields are accepted, so a colon in the source or target path would turn
            // the whole setting off.
            if (fields.size() == 6) {
                created->replaceBefore = CallPattern{fields[0], fields[1]};
                created->replaceFirst = std::atol(fields[2].c_str());
                created->replaceCount = std::atol(fields[3].c_str());
                created->replaceSource = fields[4];
                created->replaceTarget = fields[5];
            }
        }
        if (const char* trace = std::getenv(std::string(faultTraceVariable).c_str()))
            created->tracePath = trace;
        if (const char* keep = std::getenv(std::string(faultKeepVariable).c_str()))
            created->keepDirectory = keep;
        if (const char* clock = std::getenv(std::string(faultClockVariable).c_str())) {
            created->fixedClock = true;
            created->clockSeconds = std::strtol(clock, nullptr, 10);
        }
        // The trace depends on an ordinary exit: a process ended by SIGKILL or _exit does not run
        // this handler and leaves no trace.
        if (!created->tracePath.empty())
            std::atexit(writeTrace);
        return created;
    }();
    return *host;
}

// Calls the system's write directly, so that the harness's own output is neither recorded nor made
// to fail. A short write goes on with the rest, and an error gives up without a report.
void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t got = ::write(fd, text.data() + done, text.size() - done);
        if (got <= 0)
            return;
        done += static_cast<std::size_t>(got);
    }
}

// Writes the recorded calls in order, followed by the handles still open and the double closes,
// each on a line of its own.
void writeTrace() {
    FaultyHost& host = state();
    const int fd = ::open(host.tracePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    std::string text;
    // Numbering starts at 1 as callCount does, so a number from the trace can be used in
    // KEYWARDEN_FAULT_AT, provided that the record was not emptied during the run.
    for (std::size_t k = 0; k < host.calls.size(); ++k)
        text +=
            std::to_string(k + 1) + " " + host.calls[k].operation + " " + host.calls[k].path + "\n";
    for (const auto& [descriptor, path] : host.openDescriptors)
        text += "open-at-exit " + path + "\n";
    for (const auto& [listing, path] : host.openListings)
        text += "open-at-exit " + path + "\n";
    for (const int descriptor : host.doubleCloses)
        text += "double-close " + std::to_string(descriptor) + "\n";
    writeAll(fd, text);
    ::close(fd);
}

// Gives a call made by descriptor a path, so that faults and patterns can be aimed at it by name.
// The path remains the one given to open even if the file is renamed later. A descriptor the host
// did not open appears as, for example, "fd 7".
std::string pathOf(int fd) {
    if (fd == STDOUT_FILENO)
        return "standard output";
    const auto found = state().openDescriptors.find(fd);
    return found == state().openDescriptors.end() ? "fd " + std::to_string(fd) : found->second;
}

std::string pathOf(DIR* listing) {
    const auto found = state().openListings.find(listing);
    return found == state().openListings.end() ? "listing" : found->second;
}

// Joins both names into one text, so a pattern can match either. A part that begins with "-> "
// picks the second name.
std::string twoPaths(const char* from, const char* to) {
    return std::string(from) + " -> " + to;
}

// Another program replaces the target as an editor does: a new file with
// the source's bytes, renamed over it. A FIFO as the source swaps a new FIFO
// in, as someone with the directory's rights may.
void replaceLikeAnotherWriter(const FaultyHost& host) {
    // The copy is made beside the target, and so in the same directory, which lets the rename
    // replace the target in one step.
    const std::string copy = host.replaceTarget + ".other-writer";
    struct stat source {};
    // lstat looks at the source itself, so a link to a FIFO is not taken for one here.
    if (::lstat(host.replaceSource.c_str(), &source) == 0 && S_ISFIFO(source.st_mode)) {
        if (::mkfifo(copy.c_str(), 0600) == 0)
            ::rename(copy.c_str(), host.replaceTarget.c_str());
        return;
    }
    // The system is called directly from here on, so the other writer's work does not appear in
    // the record and cannot shift the call numbers.
    const int in = ::open(host.replaceSource.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
    char buffer[65536];
    ssize_t got = 0;
    while (in >= 0 && out >= 0 && (got = ::read(in, buffer, sizeof buffer)) > 0)
        writeAll(out, std::string(buffer, static_cast<std::size_t>(got)));
    if (out >= 0)
        ::close(out);
    if (in >= 0)
        ::close(in);
    ::rename(copy.c_str(), host.replaceTarget.c_str());
}

// Records the call; the errno it must fail with, shortTransfer, or 0.
int plannedOutcome(const char* operation, const std::string& path) {
    FaultyHost& host = state();
    // The other writer acts before the call is recorded or any fault is looked up, so the
    // replacement happens even if the call is then made to fail.
    if (host.replaceBefore && host.replaceBefore->matches(operation, path)) {
        ++host.replaceSeen;
        if (host.replaceSeen >= host.replaceFirst &&
            host.replaceSeen < host.replaceFirst + host.replaceCount)
            replaceLikeAnotherWriter(host);
    }
    // The call is recorded before its outcome is known, so failed calls are in the record and use
    // up a number too.
    host.calls.push_back({operation, path});
    ++host.callCount;
    // Faults by call number come first, then the lasting ones, then the planned ones. A number
    // comes up once in a process, so the entry needs no removing.
    if (const auto planned = host.failAt.find(host.callCount); planned != host.failAt.end()) {
        // These two outcomes leave as exceptions, so they pass through the host function into the
        // code that called it.
        if (planned->second == throwUnexpected)
            throw std::logic_error("injected at host call " + std::to_string(host.callCount));
        if (planned->second == throwNoMemory)
            throw std::bad_alloc();
        return planned->second;
    }
    // These faults stay in force: each matching call fails, not just the first.
    for (const auto& [pattern, osError] : host.alwaysFail)
        if (pattern.matches(operation, path))
            return osError;
    for (auto it = host.planned.begin(); it != host.planned.end(); ++it) {
        if (it->operation != operation || path.find(it->pathPart) == std::string::npos)
            continue;
        if (it->skip > 0) {
            // The search goes on after a skip, so one call can count down several planned faults
            // and still be failed by a later one.
            --it->skip;
            continue;
        }
        // The value is copied out first because erasing destroys the element it belongs to.
        const int osError = it->osError;
        host.planned.erase(it);
        return osError;
    }
    return 0;
}

// A fault on a call that moves no bytes: shortTransfer stands for EIO there.
bool failsPlainly(const char* operation, const std::string& path) {
    const int outcome = plannedOutcome(operation, path);
    if (outcome == 0)
        return false;
    // errno is set last, directly before the caller returns its failure value, so nothing in
    // between can overwrite it.
    errno = outcome == shortTransfer ? EIO : outcome;
    return true;
}

// Halves the size but does not turn 1 into 0, since a read of 0 bytes would look like the end of
// the file. A size of 5 becomes 2.
std::size_t shortened(std::size_t size) {
    return size > 1 ? size / 2 : size;
}

// The aimed kill: after the K-th successful call of the pattern.
void killIfAimed(const char* operation, const std::string& path) {
    FaultyHost& host = state();
    // The countdown is the last condition, so it moves on matching calls alone; starting from 3,
    // the third match raises the signal.
    if (host.killAfter && host.killAfter->matches(operation, path) && --host.killCountdown == 0)
        ::raise(host.killSignal);
}

// Copies what now stands under the new name into the keep directory, so a test can look at each
// state a file went through and not just the last one.
void keepRenamedFile(const char* to) {
    FaultyHost& host = state();
    if (host.keepDirectory.empty())
        return;
    const int in = ::open(to, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    // The copy is named after the number of the call that has just been made, which links it to
    // the same line of the trace.
    const std::string copyPath = host.keepDirectory + "/" + std::to_string(host.callCount);
    const int out = ::open(copyPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    char buffer[65536];
    ssize_t got = 0;
    while (out >= 0 && (got = ::read(in, buffer, sizeof buffer)) > 0)
        writeAll(out, std::string(buffer, static_cast<std::size_t>(got)));
    if (out >= 0)
        ::close(out);
    ::close(in);
}

} // namespace

// Adds a fault behind those already planned. When several match one call, the earliest whose skip
// count has run out takes it and the later ones wait.
void injectFault(std::string_view operation, std::string_view pathPart, int skip, int osError) {
    state().planned.push_back({std::string(operation), std::string(pathPart), skip, osError});
}

// Drops the planned faults that have not been used up. Faults set through the environment stay in
// force.
void clearFaults() {
    state().planned.clear();
}

// Returns the live record and not a copy: later host calls add to it, and clearHostCalls empties
// it under the caller's reference.
const std::vector<HostCall>& hostCalls() {
    return state().calls;
}

// Empties the record but leaves callCount running, so faults by call number are not moved.
void clearHostCalls() {
    state().calls.clear();
}

// Descriptors and directory listings are counted together; a count higher than before a piece of
// work points to a handle that it did not close.
std::size_t openHandleCount() {
    return state().openDescriptors.size() + state().openListings.size();
}

std::size_t doubleCloseCount() {
    return state().doubleCloses.size();
}

} // namespace kwtest

namespace kw::host {

using kwtest::failsPlainly;
using kwtest::pathOf;
using kwtest::plannedOutcome;
using kwtest::shortened;
using kwtest::shortTransfer;
using kwtest::state;

int open(const char* path, int flags, mode_t mode) {
    // An open with O_CREAT is recorded as "create" whether or not the file exists already, so a
    // fault can be aimed at the making of a file apart from plain opens.
    if (failsPlainly((flags & O_CREAT) != 0 ? "create" : "open", path))
        return -1;
    const int fd = ::open(path, flags, mode);
    if (fd >= 0) {
        state().openDescriptors[fd] = path;
        // The system hands out closed numbers again. Left in this set, the number is harmless
        // while it is open, but the set is kept to numbers whose last use was a close.
        state().closedDescriptors.erase(fd);
    }
    return fd;
}

// A planned short transfer still makes a real read, of half the size, so the caller gets true
// bytes and must ask again for the rest. For any other fault nothing is read and the file position
// stays.
ssize_t read(int fd, void* buffer, std::size_t size) {
    const int outcome = plannedOutcome("read", pathOf(fd));
    if (outcome == shortTransfer)
        return ::read(fd, buffer, shortened(size));
    if (outcome != 0) {
        errno = outcome;
        return -1;
    }
    return ::read(fd, buffer, size);
}

ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) {
    const int outcome = plannedOutcome("pread", pathOf(fd));
    // As with read, the short form does real work at the given offset; the caller has to move the
    // offset on by what it got.
    if (outcome == shortTransfer)
        return ::pread(fd, buffer, shortened(size), offset);
    if (outcome != 0) {
        errno = outcome;
        return -1;
    }
    return ::pread(fd, buffer, size, offset);
}

ssize_t write(int fd, const void* buffer, std::size_t size) {
    const int outcome = plannedOutcome("write", pathOf(fd));
    // Half of the bytes really are written, so a caller that ignored the returned count would
    // leave a gap in the file.
    if (outcome == shortTransfer)
        return ::write(fd, buffer, shortened(size));
    if (outcome != 0) {
        errno = outcome;
        return -1;
    }
    return ::write(fd, buffer, size);
}

// Counted and failed like every call, but not passed on: what fsync adds,
// durability across a power cut, no test of a process can see, and it would
// take most of the time of the whole-run tests.
int fsync(int fd) {
    if (failsPlainly("fsync", pathOf(fd)))
        return -1;
    return 0;
}

// Tells three cases apart: a descriptor opened through the host, one the host has already closed,
// and one it does not know, which is passed on.
int close(int fd) {
    auto& open = state().openDescriptors;
    const auto found = open.find(fd);
    if (found == open.end()) {
        if (state().closedDescriptors.count(fd) != 0) {
            // A second close is noted and not passed on, since the system may have given the
            // number to another file in the meantime.
            state().doubleCloses.push_back(fd);
            errno = EBADF;
            return -1;
        }
        // A descriptor a test opened itself and handed over.
        return ::close(fd);
    }
    // The path is copied because the entry it lives in is erased before the fault is looked up.
    const std::string path = found->second;
    // The descriptor is gone whether the close succeeds or not, as on Linux.
    open.erase(found);
    state().closedDescriptors.insert(fd);
    // The real close comes before the planned fault, so an injected failure does not leak the
    // descriptor.
    const int result = ::close(fd);
    if (failsPlainly("close", path))
        return -1;
    return result;
}

int fstat(int fd, struct stat* info) {
    if (failsPlainly("fstat", pathOf(fd)))
        return -1;
    return ::fstat(fd, info);
}

int stat(const char* path, struct stat* info) {
    if (failsPlainly("stat", path))
        return -1;
    return ::stat(path, info);
}

int lstat(const char* path, struct stat* info) {
    if (failsPlainly("lstat", path))
        return -1;
    return ::lstat(path, info);
}

int ftruncate(int fd, off_t length) {
    if (failsPlainly("ftruncate", pathOf(fd)))
        return -1;
    return ::ftruncate(fd, length);
}

int unlink(const char* path) {
    if (failsPlainly("unlink", path))
        return -1;
    // The aimed kill follows a successful removal alone; a failed one does not count towards the
    // K-th call.
    const int result = ::unlink(path);
    if (result == 0)
        kwtest::killIfAimed("unlink", path);
    return result;
}

int rename(const char* from, const char* to) {
    if (failsPlainly("rename", kwtest::twoPaths(from, to)))
        return -1;
    const int result = std::rename(from, to);
    if (result == 0) {
        // The copy is kept before the kill, or the state the process died in would be missing from
        // the keep directory.
        kwtest::keepRenamedFile(to);
        kwtest::killIfAimed("rename", kwtest::twoPaths(from, to));
    }
    return result;
}

// Fails with EEXIST if the second name is taken. It is recorded under the same operation as
// renameExchange, so a pattern for "renameat2" counts calls of both.
int renameNoReplace(const char* from, const char* to) {
    if (failsPlainly("renameat2", kwtest::twoPaths(from, to)))
        return -1;
    const int result = ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    if (result == 0) {
        kwtest::keepRenamedFile(to);
        kwtest::killIfAimed("renameat2", kwtest::twoPaths(from, to));
    }
    return result;
}

int renameExchange(const char* from, const char* to) {
    if (failsPlainly("renameat2", kwtest::twoPaths(from, to)))
        return -1;
    // Both names must exist. Afterwards the first one holds the old file, and the kept copy is of
    // what now stands under the second.
    const int result = ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE);
    if (result == 0) {
        kwtest::keepRenamedFile(to);
        kwtest::killIfAimed("renameat2", kwtest::twoPaths(from, to));
    }
    return result;
}

int link(const char* from, const char* to) {
    if (failsPlainly("link", kwtest::twoPaths(from, to)))
        return -1;
    const int result = ::link(from, to);
    if (result == 0) {
        // A link also makes a file appear under a new name, so it is kept and counted towards the
        // kill in the same way as a rename.
        kwtest::keepRenamedFile(to);
        kwtest::killIfAimed("link", kwtest::twoPaths(from, to));
    }
    return result;
}

int fchown(int fd, uid_t owner, gid_t group) {
    if (failsPlainly("fchown", pathOf(fd)))
        return -1;
    return ::fchown(fd, owner, group);
}

int fchmod(int fd, mode_t mode) {
    if (failsPlainly("fchmod", pathOf(fd)))
        return -1;
    return ::fchmod(fd, mode);
}

DIR* opendir(const char* path) {
    if (failsPlainly("opendir", path))
        return nullptr;
    DIR* listing = ::opendir(path);
    // Listings are tracked apart from descriptors, by their pointer, so that readdir and closedir
    // can be named by path and leaks be found.
    if (listing != nullptr)
        state().openListings[listing] = path;
    return listing;
}

dirent* readdir(DIR* listing) {
    if (failsPlainly("readdir", pathOf(listing)))
        return nullptr;
    // readdir returns null both at the end and on an error; clearing errno first lets the caller
    // tell the two apart.
    errno = 0;
    return ::readdir(listing);
}

int closedir(DIR* listing) {
    auto& open = state().openListings;
    const auto found = open.find(listing);
    if (found == open.end()) {
        // A listing has no number to note, so -1 is recorded. It is not passed on, because closing
        // a listing twice would use freed memory.
        state().doubleCloses.push_back(-1);
        errno = EBADF;
        return -1;
    }
    const std::string path = found->second;
    open.erase(found);
    // As in close, the listing is really closed before a planned fault is reported.
    const int result = ::closedir(listing);
    if (failsPlainly("closedir", path))
        return -1;
    return result;
}

int flock(int fd, int operation) {
    if (failsPlainly("flock", pathOf(fd)))
        return -1;
    return ::flock(fd, operation);
}

char* realpath(const char* path, char* resolved) {
    if (failsPlainly("realpath", path))
        return nullptr;
    return ::realpath(path, resolved);
}

ssize_t getrandom(void* buffer, std::size_t size, unsigned flags) {
    // There is no path to match, so a fault aimed at this call by injectFault needs an empty path
    // part.
    const int outcome = plannedOutcome("getrandom", "");
    if (outcome == shortTransfer)
        return ::getrandom(buffer, shortened(size), flags);
    if (outcome != 0) {
        errno = outcome;
        return -1;
    }
    return ::getrandom(buffer, size, flags);
}

ssize_t readlink(const char* path, char* buffer, std::size_t size) {
    if (failsPlainly("readlink", path))
        return -1;
    return ::readlink(path, buffer, size);
}

char* getcwd(char* buffer, std::size_t size) {
    if (failsPlainly("getcwd", ""))
        return nullptr;
    return ::getcwd(buffer, size);
}

// Passed on uncounted, as is getegid below, because neither call can fail.
uid_t geteuid() {
    return ::geteuid();
}

// Looking up accounts reads the system's account files through the C
// library; a failure counts as an unknown account, which the robot handles.
int getpwuid_r(uid_t user, passwd* account, char* buffer, std::size_t size, passwd** found) {
    if (failsPlainly("getpwuid", std::to_string(user))) {
        *found = nullptr;
        // The error is the return value here and not -1, which is how the calls of this family
        // report it.
        return errno;
    }
    return ::getpwuid_r(user, account, buffer, size, found);
}

int getgrgid_r(gid_t group, struct group* entry, char* buffer, std::size_t size,
               struct group** found) {
    // The group's number in decimal stands in for the path, so a fault can be aimed at the lookup
    // of one group.
    if (failsPlainly("getgrgid", std::to_string(group))) {
        *found = nullptr;
        return errno;
    }
    return ::getgrgid_r(group, entry, buffer, size, found);
}

int getpwnam_r(const char* name, passwd* account, char* buffer, std::size_t size, passwd** found) {
    // The operation name has the "_r" here, unlike those of the two lookups by number, and
    // patterns must be written accordingly.
    if (failsPlainly("getpwnam_r", name))
        return errno;
    return ::getpwnam_r(name, account, buffer, size, found);
}

gid_t getegid() {
    return ::getegid();
}

int getgroups(int size, gid_t* groups) {
    if (failsPlainly("getgroups", ""))
        return -1;
    return ::getgroups(size, groups);
}

int access(const char* path, int mode) {
    if (failsPlainly("access", path))
        return -1;
    return ::access(path, mode);
}

int mkdir(const char* path, mode_t mode) {
    if (failsPlainly("mkdir", path))
        return -1;
    return ::mkdir(path, mode);
}

int rmdir(const char* path) {
    if (failsPlainly("rmdir", path))
        return -1;
    return ::rmdir(path);
}

int symlink(const char* target, const char* path) {
    // The recorded text has the link's target first and the new link second, in the order of the
    // arguments.
    if (failsPlainly("symlink", kwtest::twoPaths(target, path)))
        return -1;
    return ::symlink(target, path);
}

int isatty(int fd) {
    return ::isatty(fd);
}

int tcgetattr(int fd, termios* settings) {
    if (failsPlainly("tcgetattr", pathOf(fd)))
        return -1;
    return ::tcgetattr(fd, settings);
}

int tcsetattr(int fd, int when, const termios* settings) {
    if (failsPlainly("tcsetattr", pathOf(fd)))
        return -1;
    return ::tcsetattr(fd, when, settings);
}

// The path of a spawn is the command's last argument (the shell's command).
int posixSpawn(pid_t* child, const char* path, const posix_spawn_file_actions_t* actions,
               const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
    // If there are no arguments, the path of the program itself is recorded.
    const char* shown = path;
    for (int k = 0; argv[k] != nullptr; ++k)
        shown = argv[k];
    // posix_spawn returns its error number directly, so the planned fault is returned and errno is
    // not set. A short transfer becomes EIO, as in failsPlainly.
    if (const int outcome = plannedOutcome("posix_spawn", shown); outcome != 0)
        return outcome == shortTransfer ? EIO : outcome;
    return ::posix_spawn(child, path, actions, attributes, argv, envp);
}

pid_t waitpid(pid_t child, int* status, int options) {
    // The process number stands in for the path, as in "pid 123", so a fault can pick one process;
    // kill below uses the same form.
    if (failsPlainly("waitpid", "pid " + std::to_string(child)))
        return -1;
    return ::waitpid(child, status, options);
}

int kill(pid_t process, int signalNumber) {
    if (failsPlainly("kill", "pid " + std::to_string(process)))
        return -1;
    return ::kill(process, signalNumber);
}

// Passed on uncounted: a pause cannot fail in a way the robot handles.
int nanosleep(const timespec* duration, timespec* remaining) {
    return ::nanosleep(duration, remaining);
}

int sigaction(int signalNumber, const struct sigaction* action, struct sigaction* previous) {
    // The signal's number is recorded as text, so "signal 15$" in a pattern aims at SIGTERM alone.
    if (failsPlainly("sigaction", "signal " + std::to_string(signalNumber)))
        return -1;
    return ::sigaction(signalNumber, action, previous);
}

int gettimeofday(timeval* now) {
    // With a fixed clock each call gives the same second and no microseconds, so output that
    // depends on the time can be compared between runs. The call is not counted in either case.
    if (state().fixedClock) {
        now->tv_sec = state().clockSeconds;
        now->tv_usec = 0;
        return 0;
    }
    return ::gettimeofday(now, nullptr);
}

// Passed on uncounted: with the robot's arguments it cannot fail.
int sigprocmask(int how, const sigset_t* set, sigset_t* old) {
    return ::sigprocmask(how, set, old);
}

} // namespace kw::host
