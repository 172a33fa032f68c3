// SPDX-License-Identifier: MIT
#include "platform/run_lock.h"

#include "platform/handles.h"
#include "platform/host_calls.h"
#include "platform/runtime_failure.h"

#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <utility>

namespace kw {

namespace {

// Between tries for a lock another process holds: short at first, so that a
// lock released soon is taken soon, then at most 20 ms apart, so that a
// waiting run starts little later than a blocked flock would.
void pauseBeforeRetry(std::chrono::milliseconds& step) {
    const timespec duration{0, static_cast<long>(step.count()) * 1000000L};
    host::nanosleep(&duration, nullptr);
    step = std::min(step * 2, std::chrono::milliseconds(20));
}

} // namespace

bool lockDirectory(const std::string& directory, FileDescriptor& lock, LockDeadline deadline) {
    const std::string path = directoryOrCurrent(directory);
    FileDescriptor opened = openRetrying(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (!opened.isOpen())
        failOperation(errno, "open", path, OperationKind::Open);
    std::chrono::milliseconds step(1);
    for (;;) {
        if (host::flock(opened.number, LOCK_EX | LOCK_NB) == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            failOperation(errno, "lock", path, OperationKind::Other);
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        pauseBeforeRetry(step);
    }
    lock = std::move(opened);
    return true;
}

namespace {

struct LockedDirectory {
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;
};

// The directory's device and inode; false when it does not exist or is no
// directory (the run reports that where it uses it).
bool identify(const std::string& path, LockedDirectory& directory) {
    struct stat info {};
    if (host::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return false;
        failOperation(errno, "examine", path, OperationKind::Open);
    }
    // This is filled in even when the path turns out to be no directory, so the result counts only
    // when true is returned.
    directory = {info.st_dev, info.st_ino, path};
    return S_ISDIR(info.st_mode);
}

// The directory that holds the list's target, or the list's own directory
// when the list does not exist (yet).
std::string listDirectory(const std::string& securityListPath) {
    // Replacing a file changes the directory that holds it, so for a list reached through a link
    // the target's directory is the one to lock.
    if (const auto target = resolvedPathIfExists(securityListPath))
        return directoryOf(*target);
    return directoryOf(securityListPath);
}

} // namespace

bool lockRunDirectories(const std::string& programDirectory, const std::string& netmailDirectory,
                        const std::string& securityListPath, RunLocks& locks,
                        std::chrono::seconds wait) {
    const LockDeadline deadline = std::chrono::steady_clock::now() + wait;
    std::vector<LockedDirectory> directories;
    LockedDirectory found;
    // The program directory must exist: the configuration was read from it.
    if (!identify(directoryOrCurrent(withoutTrailingSeparators(programDirectory)), found))
        failOperation(ENOENT, "open",
                      directoryOrCurrent(withoutTrailingSeparators(programDirectory)),
                      OperationKind::Open);
    directories.push_back(found);
    if (!netmailDirectory.empty() &&
        identify(directoryOrCurrent(withoutTrailingSeparators(netmailDirectory)), found))
        directories.push_back(found);
    if (!securityListPath.empty() && identify(listDirectory(securityListPath), found))
        directories.push_back(found);
    std::sort(directories.begin(), directories.end(), [](const auto& a, const auto& b) {
        return std::pair(a.device, a.inode) < std::pair(b.device, b.inode);
    });
    RunLocks taken;
    for (std::size_t k = 0; k < directories.size(); ++k) {
        if (k > 0 && directories[k].device == directories[k - 1].device &&
            directories[k].inode == directories[k - 1].inode)
            continue;
        FileDescriptor lock;
        if (!lockDirectory(directories[k].path, lock, deadline))
            return false;
        taken.held.push_back(std::move(lock));
    }
    locks = std::move(taken);
    return true;
}

} // namespace kw
