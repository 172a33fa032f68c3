// SPDX-License-Identifier: MIT
#pragma once

#include <dirent.h>
#include <string>
#include <sys/types.h>

namespace kw {

// An open file descriptor, closed once: by closeDescriptor (checked) or, on
// the way out of a failure, by the destructor (unchecked).
struct FileDescriptor {
    int number = -1;

    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : number(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : number(other.number) { other.number = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    bool isOpen() const { return number >= 0; }
};

// Opens path, again after an interruption; a descriptor that is not open
// (errno set) when the system refuses.
FileDescriptor openRetrying(const std::string& path, int flags, mode_t mode);

// Closes the descriptor; 0, or the errno of a failed close. Either way the
// descriptor is no longer open afterwards.
int closeDescriptor(FileDescriptor& descriptor);

// An open directory listing, closed once, like FileDescriptor.
struct DirectoryHandle {
    DIR* listing = nullptr;

    DirectoryHandle() = default;
    explicit DirectoryHandle(DIR* opened) : listing(opened) {}
    DirectoryHandle(DirectoryHandle&& other) noexcept : listing(other.listing) {
        other.listing = nullptr;
    }
    DirectoryHandle& operator=(DirectoryHandle&& other) noexcept;
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;
    ~DirectoryHandle();

    bool isOpen() const { return listing != nullptr; }
};

// Closes the listing; 0, or the errno of a failed close.
int closeDirectory(DirectoryHandle& directory);

} // namespace kw
