// SPDX-License-Identifier: MIT
#include "platform/directory.h"

#include "platform/paths.h"

#include "platform/handles.h"
#include "platform/host_calls.h"
#include "platform/runtime_failure.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace kw {

namespace {

// Whether the entry is a regular file, asked of the file system when the
// listing does not tell. Symbolic links are not: the robot never reads or
// deletes through a link planted in the netmail directory. An entry gone
// since it was listed is not either.
bool entryIsRegular(const std::string& directory, const dirent& entry) {
    // A type given by the listing settles the answer without another call; DT_UNKNOWN costs an
    // lstat.
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_REG;
    const std::string path = pathInDirectory(directory, entry.d_name);
    struct stat info {};
    if (host::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return false;
        failOperation(errno, "examine", path, OperationKind::Read);
    }
    return S_ISREG(info.st_mode);
}

} // namespace

MessageListing listMessageFiles(const std::string& directory) {
    MessageListing listing;
    DirectoryHandle handle(host::opendir(directoryOrCurrent(directory).c_str()));
    if (!handle.isOpen()) {
        if (errno == ENOENT)
            return listing;
        failOperation(errno, "list", directory, OperationKind::Open);
    }
    while (const dirent* entry = host::readdir(handle.listing)) {
        const std::string_view name = entry->d_name;
        // The name tests come first, so an entry that fails them never costs an lstat.
        if (name.empty() || name[0] == '.' || !hasMessageExtension(name) ||
            !entryIsRegular(directory, *entry))
            continue;
        listing.names += name;
        // nextListedName finds the end of a name by this zero byte, so the last name needs one
        // too.
        listing.names += '\0';
        ++listing.count;
    }
    // The loop ends on a null entry both at the end of the listing and on a failure. A nonzero
    // errno is taken as the failure, so no call that may change errno belongs between the loop and
    // this test.
    if (errno != 0)
        failOperation(errno, "list", directory, OperationKind::Read);
    if (const int osError = closeDirectory(handle); osError != 0)
        failOperation(osError, "list", directory, OperationKind::Read);
    return listing;
}

// Walks the directory as listMessageFiles does, but keeps separate strings so that they can be
// sorted. An empty prefix matches every regular file.
std::vector<std::string> filesNamedWith(const std::string& directory, std::string_view prefix) {
    std::vector<std::string> names;
    DirectoryHandle handle(host::opendir(directoryOrCurrent(directory).c_str()));
    if (!handle.isOpen()) {
        if (errno == ENOENT)
            return names;
        failOperation(errno, "list", directory, OperationKind::Open);
    }
    while (const dirent* entry = host::readdir(handle.listing)) {
        const std::string_view name = entry->d_name;
        if (name.starts_with(prefix) && entryIsRegular(directory, *entry))
            names.emplace_back(name);
    }
    if (errno != 0)
        failOperation(errno, "list", directory, OperationKind::Read);
    if (const int osError = closeDirectory(handle); osError != 0)
        failOperation(osError, "list", directory, OperationKind::Read);
    // The order is by byte values, so "log10" comes before "log2".
    std::sort(names.begin(), names.end());
    return names;
}

// With "1.msg" and "22.msg" listed, names holds 13 bytes: position goes from 0 to 6, then to 13,
// and the third call returns false. name points into listing.names, so it is valid only while the
// listing lives unchanged.
bool nextListedName(const MessageListing& listing, std::size_t& position, std::string_view& name) {
    if (position >= listing.names.size())
        return false;
    const char* start = listing.names.data() + position;
    const std::size_t length = std::strlen(start);
    name = std::string_view(start, length);
    position += length + 1;
    return true;
}

// Unlike the two listings above, this one asks neither for the kind of an entry nor for errno, so
// the caller can't tell a short listing from a full one. An empty prefix also gives "." and "..".
std::vector<std::string> entryNamesStartingWith(const std::string& directory,
                                                std::string_view prefix) {
    std::vector<std::string> names;
    DirectoryHandle listing(host::opendir(directory.c_str()));
    if (!listing.isOpen())
        return names;
    while (const dirent* entry = host::readdir(listing.listing))
        if (std::string_view(entry->d_name).starts_with(prefix))
            names.emplace_back(entry->d_name);
    return names;
}

} // namespace kw
