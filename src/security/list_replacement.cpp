#include "security/list_replacement.h"

#include "platform/files.h"
#include "platform/runtime_failure.h"
#include "platform/temporary_files.h"

#include <cerrno>

namespace kw {

void replaceSecurityList(const std::string& listPath, std::string_view newBytes) {
    const std::string target = resolvedPath(listPath);
    const std::string directory = directoryOf(target);
    const FileStatus listStatus = fileStatus(target);
    if (!listStatus.exists)
        failOperation(ENOENT, "open", target, OperationKind::Open);

    // Readable by the owner only until it has the list's own bits.
    OutputFile temporary = createTemporaryFile(directory, temporaryListStem, 0600);
    try {
        writeBytes(temporary, newBytes);
        // The mailer that reads the list may run as its owner: keep owner,
        // group and permission bits (the bits last, as chown may clear some).
        keepOwnerWherePossible(temporary, listStatus.owner, listStatus.group);
        setPermissions(temporary, listStatus.permissions);
        syncFile(temporary);
        closeFile(temporary);
        renameFile(temporary.path, target);
    } catch (const RuntimeFailure&) {
        // The descriptor is closed when temporary goes out of scope.
        removeFileQuietly(temporary.path);
        throw;
    }
    syncDirectory(directory);
}

void removeStaleListTemporaries(const std::string& listPath) {
    if (const auto target = resolvedPathIfExists(listPath))
        removeStaleTemporaries(directoryOf(*target), temporaryListStem);
}

} // namespace kw
