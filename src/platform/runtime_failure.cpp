// SPDX-License-Identifier: MIT
#include "platform/runtime_failure.h"

#include "platform/host_calls.h"
#include "platform/paths.h"
#include "text/text_helpers.h"

#include <cerrno>
#include <sys/stat.h>

namespace kw {

namespace {

bool parentDirectoryExists(const std::string& path) {
    const std::string parent = directoryOf(path);
    struct stat info {};
    // Any failure of stat counts as a missing parent, including one caused by lack of permission.
    return host::stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

int runtimeErrorNumber(int osError, const std::string& path, OperationKind kind) {
    switch (osError) {
    case ENOENT:
        return parentDirectoryExists(path) ? errorNumber::fileNotFound : errorNumber::pathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return errorNumber::pathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return errorNumber::accessDenied;
    case EMFILE:
    case ENFILE:
        return errorNumber::tooManyOpenFiles;
    case ENOMEM:
        return errorNumber::outOfMemory;
    // No room, whether at a creation or a write: the disk is full.
    case ENOSPC:
    case EDQUOT:
        return errorNumber::writeFailed;
    default:
        break;
    }
    switch (kind) {
    case OperationKind::Read:
        return errorNumber::readShort;
    case OperationKind::Write:
        return errorNumber::writeFailed;
    case OperationKind::Open:
    case OperationKind::Other:
        break;
    }
    return errorNumber::accessDenied;
}

void failOperation(int osError, std::string_view operation, const std::string& path,
                   OperationKind kind) {
    failWithNumber(runtimeErrorNumber(osError, path, kind), operation, path);
}

void failWithNumber(int number, std::string_view operation, const std::string& path) {
    std::string location(operation);
    if (!path.empty()) {
        location += ' ';
        location += path;
    }
    throw RuntimeFailure{number, location};
}

std::string runtimeErrorLine(const RuntimeFailure& failure) {
    return "Runtime error " + std::to_string(failure.number) + " at " +
           shownName(failure.location) + ".";
}

} // namespace kw
