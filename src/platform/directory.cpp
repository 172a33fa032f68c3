#include "platform/directory.h"

#include "platform/fault_injection.h"
#include "platform/runtime_failure.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace kw {

namespace {

bool hasMessageExtension(std::string_view name) {
    if (name.size() < 4)
        return false;
    const std::string_view extension = name.substr(name.size() - 4);
    return extension[0] == '.' && (extension[1] | 0x20) == 'm' && (extension[2] | 0x20) == 's' &&
           (extension[3] | 0x20) == 'g';
}

// The host calls, one each.
DIR* openListing(const std::string& directory) {
    if (const int osError = injectedFaultFor("list", directory); osError != 0) {
        errno = osError;
        return nullptr;
    }
    return ::opendir(directory.empty() ? "." : directory.c_str());
}

// The next entry, or nullptr at the end (errno 0) or on a failure (errno set).
const dirent* nextEntry(DIR* listing) {
    errno = 0;
    return ::readdir(listing);
}

// Whether the entry is a regular file, asked of the file system when the
// listing does not tell. Symbolic links are not: the robot never reads or
// deletes through a link planted in the netmail directory.
bool entryIsRegular(DIR* listing, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_REG;
    struct stat info {};
    return ::fstatat(::dirfd(listing), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(info.st_mode);
}

void closeListing(DIR* listing) {
    ::closedir(listing);
}

} // namespace

MessageListing listMessageFiles(const std::string& directory) {
    MessageListing listing;
    DIR* handle = openListing(directory);
    if (handle == nullptr) {
        if (errno == ENOENT)
            return listing;
        failOperation(errno, "list", directory, OperationKind::Open);
    }
    while (const dirent* entry = nextEntry(handle)) {
        const std::string_view name = entry->d_name;
        if (name.empty() || name[0] == '.' || !hasMessageExtension(name) ||
            !entryIsRegular(handle, *entry))
            continue;
        listing.names += name;
        listing.names += '\0';
        ++listing.count;
    }
    if (errno != 0) {
        const int osError = errno;
        closeListing(handle);
        failOperation(osError, "list", directory, OperationKind::Read);
    }
    closeListing(handle);
    return listing;
}

bool nextListedName(const MessageListing& listing, std::size_t& position, std::string_view& name) {
    if (position >= listing.names.size())
        return false;
    const char* start = listing.names.data() + position;
    const std::size_t length = std::strlen(start);
    name = std::string_view(start, length);
    position += length + 1;
    return true;
}

} // namespace kw
