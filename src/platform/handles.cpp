// SPDX-License-Identifier: MIT
#include "platform/handles.h"

#include "platform/host_calls.h"

#include <cerrno>

namespace kw {

// Opens, hands over and closes descriptors and directory listings so that one object at a time
// owns each of them. A moved-from or closed handle holds -1 or a null pointer, and every closing
// path tests for that first, so a second close does nothing. Opening repeats only on EINTR; any
// other failure leaves errno for the caller to read.
FileDescriptor openRetrying(const std::string& path, int flags, mode_t mode) {
    int fd = -1;
    do {
        fd = host::open(path.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return FileDescriptor(fd);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        // What this handle held is closed here with its result dropped; call closeDescriptor first
        // when a failed close matters.
        if (number >= 0)
            host::close(number);
        number = other.number;
        other.number = -1;
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (number >= 0)
        host::close(number);
}

int closeDescriptor(FileDescriptor& descriptor) {
    if (descriptor.number < 0)
        return 0;
    const int fd = descriptor.number;
    // Cleared before the close, so the destructor cannot close a number the system may have given
    // out again.
    descriptor.number = -1;
    // After a failed close the descriptor is gone all the same (Linux): it
    // is never closed a second time.
    if (host::close(fd) != 0 && errno != EINTR)
        return errno;
    return 0;
}

DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&& other) noexcept {
    if (this != &other) {
        if (listing != nullptr)
            host::closedir(listing);
        listing = other.listing;
        other.listing = nullptr;
    }
    return *this;
}

DirectoryHandle::~DirectoryHandle() {
    if (listing != nullptr)
        host::closedir(listing);
}

int closeDirectory(DirectoryHandle& directory) {
    if (directory.listing == nullptr)
        return 0;
    DIR* listing = directory.listing;
    directory.listing = nullptr;
    if (host::closedir(listing) != 0)
        return errno;
    return 0;
}

} // namespace kw
