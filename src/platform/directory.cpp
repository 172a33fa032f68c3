#include "platform/directory.h"

#include <dirent.h>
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

} // namespace

std::vector<std::string> listMessageFiles(const std::string& directory) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
    if (listing == nullptr)
        return names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.' || !hasMessageExtension(name))
            continue;
        struct stat info {};
        const std::string path = directory.empty() || directory.back() == '/'
                                     ? directory + name
                                     : directory + "/" + name;
        // Symbolic links are not regular files: the robot never reads or
        // deletes through a link planted in the netmail directory.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        names.push_back(name);
    }
    ::closedir(listing);
    return names;
}

} // namespace kw
