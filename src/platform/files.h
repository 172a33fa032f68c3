// SPDX-License-Identifier: MIT
#pragma once

#include "platform/handles.h"

#include "platform/paths.h" // directoryOf, used with the file operations
#include "platform/runtime_failure.h"
#include <optional>

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace kw {

// Reads a whole file. A missing or unreadable file ends the run.
std::string readWholeFile(const std::string& path);
// The same for a file that must be a regular one (a template, the
// configuration): it is opened without waiting, so a FIFO never blocks the
// run, and anything but a regular file (a FIFO, a device, a directory) ends
// the run with 5 at "open PATH".
std::string readWholeRegularFile(const std::string& path);
// The same for a file of the robot's own that may be missing: nothing when it
// does not exist; opened without waiting; any other failure to open or read
// it, and anything but a regular file, ends the run with 5 at "open PATH".
std::optional<std::string> readRegularFileIfExists(const std::string& path);

// What tells one version of a file from another: the file (device, inode)
// and its size and modification time to the nanosecond. A program that
// replaces the file by a rename gives another inode; one that writes into it
// another size or time.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedSeconds = 0;
    long modifiedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The same as readWholeFile, and the identity of the version read.
std::string readWholeFile(const std::string& path, FileIdentity& identity);
// The identity of the file a path names now (following links); a path that
// does not exist gives one that does not; any other failure ends the run.
FileIdentity fileIdentity(const std::string& path);
// The same for the entry itself: a symbolic link is not followed.
FileIdentity entryIdentity(const std::string& path);
// True when both are the same existing file (device and inode), whatever
// its size and time.
bool sameFile(const FileIdentity& one, const FileIdentity& other);

struct FileStatus {
    bool exists = false;
    bool regular = false;
    bool directory = false;
    mode_t permissions = 0;
    uid_t owner = 0;
    gid_t group = 0;
    nlink_t linkCount = 0; // names the file has (hard links)
};
// Follows symbolic links. A path that does not exist (or whose directory
// does not) counts as missing; any other failure to examine it ends the run.
FileStatus fileStatus(const std::string& path);

// What a name holds, the entry itself (a symbolic link is not followed).
enum class EntryKind { Missing, Regular, Directory, Other };
struct EntryStatus {
    EntryKind kind = EntryKind::Missing;
    nlink_t linkCount = 0;
};
// A name that does not exist (or whose directory does not) is Missing; any
// other failure to examine it
// ends the run at "examine PATH", its error number as for an operation of
// failureKind.
EntryStatus entryStatus(const std::string& path, OperationKind failureKind);

// Removes the entry of that kind at path, a directory (when empty) by
// rmdir, any other by its name. Returns 0, or the error of the removal
// (ENOENT: it was gone already); the caller decides.
int removeEntry(const std::string& path, EntryKind kind);

// Accounts, for the owner and group a rewritten file may keep.
// The user the process acts as.
uid_t effectiveUser();
// True when the user has the group as its primary group or is listed as a
// member of it. An unknown user or group gives false.
bool userIsInGroup(uid_t user, gid_t group);

// True when something of that name exists, a dangling link included (or it
// cannot be told).
bool nameIsTaken(const std::string& path);

// The file a path names, through every symbolic link; a failure ends the run.
std::string resolvedPath(const std::string& path);
// The same, but nothing when the path (or a link on it) leads nowhere.
std::optional<std::string> resolvedPathIfExists(const std::string& path);

// Deletes a file; a failure ends the run.
void deleteFile(const std::string& path);
// Removes a file of the run's own where possible, on the way out of a failure.
void removeFileQuietly(const std::string& path);

// Renames from over to in one step; a failure ends the run.
void renameFile(const std::string& from, const std::string& to);
// Gives the file at from the new name to unless to already exists: false
// then, and nothing changed. On a file system without a no-replace rename,
// a hard link (which never replaces either) and the deletion of from do it.
// Any other failure ends the run.
bool renameNoReplace(const std::string& from, const std::string& to);
// Tries whether from's directory lets a file take a new name without
// replacing one: by renaming from to probe and back (RENAME_NOREPLACE), or,
// where the file system has no such rename, by a hard link at probe that is
// removed again. probe must be free. Returns 0, or the error of the hard
// link when neither way works; any other failure ends the run.
int tryNamingWithoutReplacing(const std::string& from, const std::string& probe);
// Swaps the files that the two names hold, in one step: false, and nothing
// changed, when the file system cannot swap names (renameat2 without
// RENAME_EXCHANGE). Any other failure ends the run.
bool exchangeFiles(const std::string& from, const std::string& to);
// Flushes a directory's entries to disk.
void syncDirectory(const std::string& directory);

// A file open for writing. Every write is checked; a failure ends the run.
// Standard output is written through the same type but never closed.
struct OutputFile {
    FileDescriptor descriptor;
    std::string path;
    bool standardOutput = false;

    int fd() const { return standardOutput ? 1 : descriptor.number; }
    bool isOpen() const { return standardOutput || descriptor.isOpen(); }
};

// Standard output as a file (not closed by closeFile).
OutputFile standardOutputFile();
// The permission bits a file the robot creates asks for: never writable by
// others, whatever the umask lets through.
constexpr mode_t creationPermissions(mode_t wanted) {
    return wanted & ~mode_t{S_IWOTH};
}

// Creates a new file that must not exist yet (a link is never followed),
// with creationPermissions (less the umask).
OutputFile createNewFile(const std::string& path, mode_t permissions);
// Opens an existing file for appending text: first cuts the file before the
// first 0x1A among its last 128 bytes. Returns a closed OutputFile and sets
// osError when the file cannot be opened so (the caller decides).
OutputFile openForAppend(const std::string& path, int& osError);
// The same, but a failure ends the run.
OutputFile openForAppendOrFail(const std::string& path);

// Writes every byte to the descriptor, going on after a short or an
// interrupted write: false with errno set when the system refuses (a write
// that moves nothing counts as ENOSPC).
bool writeAllTo(int descriptor, std::string_view bytes);

void writeBytes(OutputFile& file, std::string_view bytes);
void setPermissions(OutputFile& file, mode_t permissions);
// Gives the file this owner and group ((uid_t)-1 keeps the owner): false when
// the process may not (EPERM), and nothing changed. Any other failure ends
// the run.
bool changeOwner(OutputFile& file, uid_t owner, gid_t group);
void syncFile(OutputFile& file);
void closeFile(OutputFile& file);
// The identity of what was written to the open file so far.
FileIdentity identityOf(OutputFile& file);

} // namespace kw
