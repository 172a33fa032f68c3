#include "platform/directory.h"

#include "platform/handles.h"
#include "platform/host_calls.h"
#include "platform/runtime_failure.h"

#include <cerrno>
#include <sys/stat.h>

namespace kw {

namespace {

bool hasMessageExtension(const std::string& name) {
    if (name.size() < 4)
        return false;
    const std::string extension = name.substr(name.size() - 4);
    return extension[0] == '.' && (extension[1] | 0x20) == 'm' && (extension[2] | 0x20) == 's' &&
           (extension[3] | 0x20) == 'g';
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    if (host::lstat(path.c_str(), &info) != 0) {
        // Gone since it was listed: another program took it.
        if (errno == ENOENT)
            return false;
        failOperation(errno, "examine", path, OperationKind::Read);
    }
    return S_ISREG(info.st_mode);
}

std::vector<std::string> directoryEntries(const std::string& directory) {
    std::vector<std::string> names;
    const std::string shown = directory.empty() ? "." : directory;
    DirectoryHandle listing(host::opendir(shown.c_str()));
    if (!listing.isOpen()) {
        if (errno == ENOENT)
            return names;
        failOperation(errno, "list", shown, OperationKind::Read);
    }
    for (;;) {
        const dirent* entry = host::readdir(listing.listing);
        if (entry == nullptr) {
            if (errno != 0)
                failOperation(errno, "list", shown, OperationKind::Read);
            break;
        }
        names.emplace_back(entry->d_name);
    }
    if (const int osError = closeDirectory(listing); osError != 0)
        failOperation(osError, "list", shown, OperationKind::Read);
    return names;
}

} // namespace

std::string entryPath(const std::string& directory, const std::string& name) {
    if (directory.empty())
        return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

std::vector<std::string> listMessageFiles(const std::string& directory) {
    std::vector<std::string> names;
    for (std::string& name : directoryEntries(directory)) {
        if (name.empty() || name[0] == '.' || !hasMessageExtension(name))
            continue;
        // Symbolic links are not regular files: the robot never reads or
        // deletes through a link planted in the netmail directory.
        if (!isRegularFile(entryPath(directory, name)))
            continue;
        names.push_back(std::move(name));
    }
    return names;
}

} // namespace kw
