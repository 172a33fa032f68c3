#include "security/list_replacement.h"

#include "platform/files.h"
#include "platform/runtime_failure.h"

#include <cerrno>

namespace kw {

void replaceSecurityList(const std::string& listPath, std::string_view newBytes) {
    const std::string target = resolvedPath(listPath);
    const std::string directory = directoryOf(target);
    const std::string temporaryPath = directory + "/" + std::string(temporaryListName);
    const FileStatus listStatus = fileStatus(target);
    if (!listStatus.exists)
        failOperation(ENOENT, "open", target, OperationKind::Open);

    removeFileQuietly(temporaryPath);
    // Readable by the owner only until it has the list's own bits.
    OutputFile temporary = createNewFile(temporaryPath, 0600);
    try {
        writeBytes(temporary, newBytes);
        // The mailer that reads the list may run as its owner: keep owner,
        // group and permission bits (the bits last, as chown may clear some).
        keepOwnerWherePossible(temporary, listStatus.owner, listStatus.group);
        setPermissions(temporary, listStatus.permissions);
        syncFile(temporary);
        closeFile(temporary);
        renameFile(temporaryPath, target);
    } catch (const RuntimeFailure&) {
        // The descriptor is closed when temporary goes out of scope.
        removeFileQuietly(temporaryPath);
        throw;
    }
    syncDirectory(directory);
}

} // namespace kw
