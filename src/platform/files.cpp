// SPDX-License-Identifier: MIT
#include "platform/files.h"

#include "platform/host_calls.h"
#include "platform/runtime_failure.h"
#include "text/text_lines.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <new>
#include <pwd.h>
#include <sys/stat.h>
#include <vector>

namespace kw {

namespace {

// One read of up to size bytes (from offset when it is not negative), again
// after an interruption: the bytes read, 0 at the end. A failure ends the run.
std::size_t readChecked(int fd, char* buffer, std::size_t size, off_t offset,
                        const std::string& path) {
    for (;;) {
        // read moves the file's position along, which readWholeFileOf needs to get through the
        // file; pread leaves it alone and takes the place from offset.
        const ssize_t got =
            offset < 0 ? host::read(fd, buffer, size) : host::pread(fd, buffer, size, offset);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            failOperation(errno, "read", path, OperationKind::Read);
    }
}

// A close can report a write error that was held back until then, so its result counts as much as
// that of a write.
void closeOrFail(FileDescriptor& descriptor, const std::string& path) {
    if (const int osError = closeDescriptor(descriptor); osError != 0)
        failOperation(osError, "close", path, OperationKind::Write);
}

} // namespace

namespace {

// The status must come from a call that succeeded, since exists is set without a further test.
FileIdentity identityOfStatus(const struct stat& info) {
    FileIdentity identity;
    identity.exists = true;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modifiedSeconds = info.st_mtim.tv_sec;
    identity.modifiedNanoseconds = info.st_mtim.tv_nsec;
    return identity;
}

// RegularOnly changes the open as well as the check: the file is opened without blocking, then
// refused if it turns out to be of another kind.
enum class FileKinds { Any, RegularOnly };

// Identity and content come from one open descriptor, so a file renamed over path meanwhile can't
// mix the two. The identity is taken before the first read: if the file grows during the reading,
// content can be longer than identity.size.
std::string readWholeFileOf(const std::string& path, FileKinds kinds, FileIdentity& identity) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    const int flags = O_RDONLY | O_CLOEXEC | (kinds == FileKinds::RegularOnly ? O_NONBLOCK : 0);
    FileDescriptor file = openRetrying(path, flags, 0);
    if (!file.isOpen())
        failOperation(errno, "open", path, OperationKind::Open);
    struct stat info {};
    if (host::fstat(file.number, &info) != 0)
        failOperation(errno, "examine", path, OperationKind::Read);
    // A directory can be opened for reading and would fail only at the first read, so it is
    // refused here as a failed open.
    if (S_ISDIR(info.st_mode))
        failOperation(EISDIR, "open", path, OperationKind::Open);
    if (kinds == FileKinds::RegularOnly && !S_ISREG(info.st_mode))
        failWithNumber(errorNumber::accessDenied, "open", path);
    identity = identityOfStatus(info);
    std::string content;
    try {
        // The size is just a hint that saves reallocations. The loop reads until the end, so a
        // file that grows, or one that reports size 0 yet has content, is read too.
        if (S_ISREG(info.st_mode) && info.st_size > 0)
            content.reserve(static_cast<std::size_t>(info.st_size));
        char buffer[65536];
        while (const std::size_t got = readChecked(file.number, buffer, sizeof buffer, -1, path))
            content.append(buffer, got);
    } catch (const std::bad_alloc&) {
        // Both the reserve and the appends can run out of memory; either ends the run with the
        // file's path in the failure.
        failWithNumber(errorNumber::outOfMemory, "read", path);
    }
    closeOrFail(file, path);
    return content;
}

} // namespace

std::string readWholeFile(const std::string& path) {
    FileIdentity identity;
    return readWholeFileOf(path, FileKinds::Any, identity);
}

std::string readWholeFile(const std::string& path, FileIdentity& identity) {
    return readWholeFileOf(path, FileKinds::Any, identity);
}

// For paths where a FIFO or a device must neither block the run nor be read; such a file ends it
// with access denied.
std::string readWholeRegularFile(const std::string& path) {
    FileIdentity identity;
    return readWholeFileOf(path, FileKinds::RegularOnly, identity);
}

namespace {

// For a symbolic link, Followed examines its target and NotFollowed the link itself.
enum class Links { Followed, NotFollowed };

// Examines path: false when it does not exist (or its directory does not);
// any other failure ends the run at "examine PATH".
bool examined(const std::string& path, Links links, struct stat& info, OperationKind failureKind) {
    const int result = links == Links::Followed ? host::stat(path.c_str(), &info)
                                                : host::lstat(path.c_str(), &info);
    if (result == 0)
        return true;
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    failOperation(errno, "examine", path, failureKind);
}

} // namespace

// The check is made on the open descriptor, so the file examined is the one that is read. Only
// ENOENT counts as missing: unlike in examined, ENOTDIR ends the run. Failures to open, examine or
// read are all reported as access denied at "open".
std::optional<std::string> readRegularFileIfExists(const std::string& path) {
    // O_NONBLOCK lets the open of a FIFO return at once, so that the S_ISREG test can refuse it.
    FileDescriptor file = openRetrying(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
    if (!file.isOpen()) {
        if (errno == ENOENT)
            return std::nullopt;
        failWithNumber(errorNumber::accessDenied, "open", path);
    }
    struct stat info {};
    if (host::fstat(file.number, &info) != 0 || !S_ISREG(info.st_mode))
        failWithNumber(errorNumber::accessDenied, "open", path);
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = host::read(file.number, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got > 0)
            content.append(buffer, static_cast<std::size_t>(got));
        else if (errno != EINTR)
            failWithNumber(errorNumber::accessDenied, "open", path);
    }
    closeOrFail(file, path);
    return content;
}

// Follows links, so a link whose target is gone gives an identity that does not exist, while
// entryIdentity gives that of the link.
FileIdentity fileIdentity(const std::string& path) {
    struct stat info {};
    if (!examined(path, Links::Followed, info, OperationKind::Open))
        return FileIdentity{};
    return identityOfStatus(info);
}

FileIdentity entryIdentity(const std::string& path) {
    struct stat info {};
    if (!examined(path, Links::NotFollowed, info, OperationKind::Open))
        return FileIdentity{};
    return identityOfStatus(info);
}

// Size and time are left out: a file stays the same after a write, and two hard links to it are
// the same file. Two missing files are not.
bool sameFile(const FileIdentity& one, const FileIdentity& other) {
    return one.exists && other.exists && one.device == other.device && one.inode == other.inode;
}

// Asks the descriptor, so the answer holds even if the path was renamed or replaced since the
// open.
FileIdentity identityOf(OutputFile& file) {
    struct stat info {};
    if (host::fstat(file.fd(), &info) != 0)
        failOperation(errno, "examine", file.path, OperationKind::Write);
    return identityOfStatus(info);
}

FileStatus fileStatus(const std::string& path) {
    FileStatus status;
    struct stat info {};
    if (host::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return status;
        failOperation(errno, "examine", path, OperationKind::Open);
    }
    status.exists = true;
    status.regular = S_ISREG(info.st_mode);
    status.directory = S_ISDIR(info.st_mode);
    // Drops the file type and keeps the permission bits with setuid, setgid and sticky: 0100644
    // becomes 0644.
    status.permissions = info.st_mode & 07777;
    status.owner = info.st_uid;
    status.group = info.st_gid;
    status.linkCount = info.st_nlink;
    return status;
}

// A symbolic link is Other even when it leads to a regular file. The caller picks failureKind
// because the same failed look can belong to different operations.
EntryStatus entryStatus(const std::string& path, OperationKind failureKind) {
    struct stat info {};
    if (!examined(path, Links::NotFollowed, info, failureKind))
        return EntryStatus{};
    const EntryKind kind = S_ISREG(info.st_mode)   ? EntryKind::Regular
                           : S_ISDIR(info.st_mode) ? EntryKind::Directory
                                                   : EntryKind::Other;
    return EntryStatus{kind, info.st_nlink};
}

// Returns the error instead of ending the run, so the caller decides what a failure means. A
// directory has to be empty, and a kind that no longer matches the entry makes the call fail.
int removeEntry(const std::string& path, EntryKind kind) {
    const int removed =
        kind == EntryKind::Directory ? host::rmdir(path.c_str()) : host::unlink(path.c_str());
    return removed == 0 ? 0 : errno;
}

uid_t effectiveUser() {
    return host::geteuid();
}

// The primary group is compared first, because a group's member list need not name the users who
// have it as their primary group. A lookup that fails or finds nothing counts as not being a
// member.
bool userIsInGroup(uid_t user, gid_t group) {
    std::vector<char> buffer(16384);
    passwd account{};
    passwd* found = nullptr;
    if (host::getpwuid_r(user, &account, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr)
        return false;
    if (account.pw_gid == group)
        return true;
    // entry's strings lie in groupBuffer and account's in buffer, so both must outlive the loop
    // below.
    std::vector<char> groupBuffer(65536);
    struct group entry {};
    struct group* groupFound = nullptr;
    if (host::getgrgid_r(group, &entry, groupBuffer.data(), groupBuffer.size(), &groupFound) != 0 ||
        groupFound == nullptr)
        return false;
    for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member)
        if (std::strcmp(*member, account.pw_name) == 0)
            return true;
    return false;
}

// Only ENOENT proves the name free; any other failure counts as taken. A link without a target is
// taken too, since lstat does not follow it.
bool nameIsTaken(const std::string& path) {
    struct stat info {};
    return host::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

std::string resolvedPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (host::realpath(path.c_str(), resolved) == nullptr)
        failOperation(errno, "resolve", path, OperationKind::Open);
    return resolved;
}

std::optional<std::string> resolvedPathIfExists(const std::string& path) {
    char resolved[PATH_MAX];
    if (host::realpath(path.c_str(), resolved) == nullptr) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        failOperation(errno, "resolve", path, OperationKind::Open);
    }
    return std::string(resolved);
}

void deleteFile(const std::string& path) {
    if (host::unlink(path.c_str()) != 0)
        failOperation(errno, "delete", path, OperationKind::Other);
}

// The result is dropped, but errno may change, so a caller that still needs an earlier error must
// save it first.
void removeFileQuietly(const std::string& path) {
    host::unlink(path.c_str());
}

// An existing file at to is replaced; renameNoReplace is the one that keeps it.
void renameFile(const std::string& from, const std::string& to) {
    if (host::rename(from.c_str(), to.c_str()) != 0)
        failOperation(errno, "rename " + from + " to", to, OperationKind::Other);
}

// False means that to already exists, and then both names are as they were. Any failure other than
// a missing ability of the file system ends the run.
bool renameNoReplace(const std::string& from, const std::string& to) {
    if (host::renameNoReplace(from.c_str(), to.c_str()) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        failOperation(errno, "rename " + from + " to", to, OperationKind::Write);
    // The file system cannot rename without replacing: a hard link never
    // replaces either; the temporary name is dropped afterwards.
    if (host::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST)
            return false;
        failOperation(errno, "link " + from + " to", to, OperationKind::Write);
    }
    // Until this succeeds both names lead to the same file, and a failure here ends the run with
    // both in place.
    deleteFile(from);
    return true;
}

// Tests on a real file whether renameNoReplace can work here, by moving it to probe and back or,
// failing that, by making a link. 0 means that one way works and from has its name again;
// otherwise the result is the link's error and from was not touched. probe must be a free name, as
// a taken one ends the run or comes back as EEXIST.
int tryNamingWithoutReplacing(const std::string& from, const std::string& probe) {
    if (host::renameNoReplace(from.c_str(), probe.c_str()) == 0) {
        // The way back does not replace either: if from was taken meanwhile, the run ends and the
        // file stays under probe.
        if (!renameNoReplace(probe, from))
            failOperation(EEXIST, "rename " + probe + " to", from, OperationKind::Write);
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        failOperation(errno, "rename " + from + " to", probe, OperationKind::Write);
    if (host::link(from.c_str(), probe.c_str()) != 0)
        return errno;
    // Removes just the second name; the file itself remains under from.
    deleteFile(probe);
    return 0;
}

// Both names must exist, and they swap files in one step, so neither is missing in between. False
// means that the file system can't do this and nothing changed.
bool exchangeFiles(const std::string& from, const std::string& to) {
    if (host::renameExchange(from.c_str(), to.c_str()) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)
        return false;
    failOperation(errno, "exchange " + from + " with", to, OperationKind::Other);
}

// A new, renamed or deleted name is an entry of its directory, and syncing the file alone does not
// make that entry last through a crash.
void syncDirectory(const std::string& directory) {
    FileDescriptor listing = openRetrying(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (!listing.isOpen())
        failOperation(errno, "open", directory, OperationKind::Open);
    // EINVAL says that this file system can't sync a directory, which is accepted.
    if (host::fsync(listing.number) != 0 && errno != EINVAL)
        failOperation(errno, "sync", directory, OperationKind::Write);
    closeOrFail(listing, directory);
}

OutputFile standardOutputFile() {
    OutputFile file;
    file.path = "standard output";
    file.standardOutput = true;
    return file;
}

OutputFile createNewFile(const std::string& path, mode_t permissions) {
    OutputFile file;
    // O_EXCL refuses any existing name, even a link without a target, so the bytes written go to a
    // file made by this call.
    file.descriptor = openRetrying(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                   creationPermissions(permissions));
    if (!file.descriptor.isOpen())
        failOperation(errno, "create", path, OperationKind::Open);
    file.path = path;
    return file;
}

// A failed open comes back as a file that is not open, with the reason in osError; failures after
// that end the run. Without O_CREAT a missing file is such a failed open, with ENOENT.
OutputFile openForAppend(const std::string& path, int& osError) {
    osError = 0;
    OutputFile file;
    // Reading is needed for the look at the tail. O_APPEND puts each write at the end of the file,
    // wherever that is after the cut.
    file.descriptor = openRetrying(path, O_RDWR | O_APPEND | O_CLOEXEC, 0);
    if (!file.descriptor.isOpen()) {
        osError = errno;
        return OutputFile();
    }
    file.path = path;
    const int fd = file.descriptor.number;
    struct stat info {};
    if (host::fstat(fd, &info) != 0)
        failOperation(errno, "examine", path, OperationKind::Read);
    // Text ends at the first 0x1A among the last bytes: cut it there.
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
        constexpr off_t tailLength = static_cast<off_t>(appendTailSize);
        const off_t tailStart = info.st_size > tailLength ? info.st_size - tailLength : 0;
        const std::size_t tailSize = static_cast<std::size_t>(info.st_size - tailStart);
        char tail[appendTailSize];
        std::size_t have = 0;
        while (have < tailSize) {
            const std::size_t got = readChecked(fd, tail + have, tailSize - have,
                                                tailStart + static_cast<off_t>(have), path);
            // The file became shorter since fstat; the bytes read so far are judged alone.
            if (got == 0)
                break;
            have += got;
        }
        // cut counts from the start of the tail: with tailStart 100 and cut 7 the file is cut to
        // 107 bytes. When cut equals have there is nothing to remove.
        if (const std::size_t cut = appendPosition(std::string_view(tail, have)); cut < have)
            if (host::ftruncate(fd, tailStart + static_cast<off_t>(cut)) != 0)
                failOperation(errno, "truncate", path, OperationKind::Write);
    }
    return file;
}

OutputFile openForAppendOrFail(const std::string& path) {
    int osError = 0;
    OutputFile file = openForAppend(path, osError);
    if (!file.isOpen())
        failOperation(osError, "open", path, OperationKind::Open);
    return file;
}

// A write may take only part: of 10 bytes with 4 taken, the next turn offers the other 6. On
// false, errno holds the reason and a part may already be written. Empty bytes succeed without a
// call.
bool writeAllTo(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = host::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        // A write that takes nothing reports no error and could repeat forever, so it is treated
        // as a full disk.
        if (written == 0)
            errno = ENOSPC;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void writeBytes(OutputFile& file, std::string_view bytes) {
    if (!writeAllTo(file.fd(), bytes))
        failOperation(errno, "write", file.path, OperationKind::Write);
}

// The umask does not narrow these permissions, as it does those given at creation.
void setPermissions(OutputFile& file, mode_t permissions) {
    if (host::fchmod(file.fd(), permissions) != 0)
        failOperation(errno, "chmod", file.path, OperationKind::Write);
}

// EPERM is an answer, not a failure: an ordinary user may not give files away. A change of owner
// can clear setuid and setgid, so permissions that hold them must be set afterwards.
bool changeOwner(OutputFile& file, uid_t owner, gid_t group) {
    if (host::fchown(file.fd(), owner, group) == 0)
        return true;
    if (errno != EPERM)
        failOperation(errno, "chown", file.path, OperationKind::Write);
    return false;
}

void syncFile(OutputFile& file) {
    // EINVAL comes from what can't be synced, such as a pipe or terminal behind standard output.
    if (host::fsync(file.fd()) != 0 && errno != EINVAL)
        failOperation(errno, "sync", file.path, OperationKind::Write);
}

void closeFile(OutputFile& file) {
    if (file.standardOutput) {
        // Only the mark is cleared: descriptor 1 stays open, as the console writes there too.
        file.standardOutput = false;
        return;
    }
    closeOrFail(file.descriptor, file.path);
}

} // namespace kw
