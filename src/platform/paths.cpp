#include "platform/paths.h"

namespace kw {

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string directoryOrCurrent(const std::string& directory) {
    return directory.empty() ? "." : directory;
}

std::string withoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == pathSeparator)
        path.pop_back();
    return path;
}

std::string pathInDirectory(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (!path.empty() && path.back() != pathSeparator)
        path += pathSeparator;
    path += name;
    return path;
}

bool hasMessageExtension(std::string_view name) {
    if (name.size() < 4)
        return false;
    const std::string_view extension = name.substr(name.size() - 4);
    return extension[0] == '.' && (extension[1] | 0x20) == 'm' && (extension[2] | 0x20) == 's' &&
           (extension[3] | 0x20) == 'g';
}

} // namespace kw
