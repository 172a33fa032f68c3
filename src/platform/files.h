#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace kw {

// Reads a whole file. A missing or unreadable file ends the run.
std::string readWholeFile(const std::string& path);

struct FileStatus {
    bool exists = false;
    bool regular = false;
    bool directory = false;
    mode_t permissions = 0;
    uid_t owner = 0;
    gid_t group = 0;
};
// Follows symbolic links; a path that cannot be examined counts as missing.
FileStatus fileStatus(const std::string& path);

// True when something of that name exists, a dangling link included.
bool nameIsTaken(const std::string& path);

// The file a path names, through every symbolic link; a failure ends the run.
std::string resolvedPath(const std::string& path);

// The running process's number, to make names of its own.
long processNumber();

// The directory part of a path, without the final "/" ("." for a bare name).
std::string directoryOf(const std::string& path);

// Deletes a file; a failure ends the run.
void deleteFile(const std::string& path);
// Removes a file where possible, on the way out of a failure.
void removeFileQuietly(const std::string& path);

// Renames from over to in one step; a failure ends the run.
void renameFile(const std::string& from, const std::string& to);
// Gives the file at from the new name to unless to already exists: false
// then, and nothing changed. Any other failure ends the run.
bool renameNoReplace(const std::string& from, const std::string& to);
// Flushes a directory's entries to disk.
void syncDirectory(const std::string& directory);

// A file open for writing. Every write is checked; a failure ends the run.
struct OutputFile {
    int descriptor = -1;
    std::string path;
    bool ownsDescriptor = true;

    OutputFile() = default;
    OutputFile(int fd, std::string filePath, bool owns)
        : descriptor(fd), path(std::move(filePath)), ownsDescriptor(owns) {}
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    bool isOpen() const { return descriptor >= 0; }
};

// Standard output as a file (not closed by closeFile).
OutputFile standardOutputFile();
// Creates a new file that must not exist yet (a link is never followed).
OutputFile createNewFile(const std::string& path, mode_t permissions);
// Creates the file, or empties it when it exists.
OutputFile createOrEmptyFile(const std::string& path);
// Opens an existing file for appending text: first cuts the file before the
// first 0x1A among its last 128 bytes. Returns a closed OutputFile and sets
// osError when the file cannot be opened so (the caller decides).
OutputFile openForAppend(const std::string& path, int& osError);
// The same, but a failure ends the run.
OutputFile openForAppendOrFail(const std::string& path);

void writeBytes(OutputFile& file, std::string_view bytes);
void setPermissions(OutputFile& file, mode_t permissions);
// Gives the file this owner and group ((uid_t)-1 keeps the owner): false when
// the process may not (EPERM), and nothing changed. Any other failure ends
// the run.
bool changeOwner(OutputFile& file, uid_t owner, gid_t group);
void syncFile(OutputFile& file);
void closeFile(OutputFile& file);

} // namespace kw
