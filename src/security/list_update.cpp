#include "security/list_update.h"

#include "platform/accounts.h"
#include "platform/files.h"
#include "platform/runtime_failure.h"
#include "platform/temporary_files.h"
#include "security/list_layouts.h"
#include "security/reload_marker.h"

#include <cerrno>
#include <string>

namespace kw {

namespace {

// Every change of a run replaces the list through here: the marker that a
// reload of the list is due goes first.
void replaceListOfRun(const Settings& settings, std::string_view newBytes) {
    markReloadDue(settings);
    replaceSecurityList(settings.securityListPath.str(), newBytes);
}

} // namespace

void changeSecurityPassword(const Settings& settings, SecurityTable& table,
                            const ShortText& senderAddress, const ShortText& newPassword) {
    const std::string& listPath = settings.securityListPath.str();
    const std::string listBytes = readWholeFile(listPath);
    replaceListOfRun(settings, listWithChange(settings.securityListLayout, listBytes, senderAddress,
                                              newPassword));
    changeSecurityEntry(table, senderAddress, newPassword);
}

void addSecurityNode(const Settings& settings, SecurityTable& table, const ShortText& senderAddress,
                     const ShortText& newPassword) {
    const std::string& listPath = settings.securityListPath.str();
    const std::string listBytes = readWholeFile(listPath);
    replaceListOfRun(settings, listWithNewNode(settings.securityListLayout, listBytes,
                                               senderAddress, newPassword));
    appendSecurityEntry(table, senderAddress, newPassword);
}

namespace {

// The mailer that reads the list may run as its owner or in its group, so
// the new list keeps both. Where the robot may not give the owner back, it
// gives the group back, and replaces the list only when the owner keeps the
// access it had through that group.
void keepOwnerAndGroup(OutputFile& temporary, const FileStatus& list, const std::string& target) {
    if (changeOwner(temporary, list.owner, list.group))
        return;
    const bool groupKept = changeOwner(temporary, static_cast<uid_t>(-1), list.group);
    if (list.owner == effectiveUser())
        return; // the robot's own list stays its own
    const mode_t ownerBits = (list.permissions >> 6) & 07;
    const mode_t groupBits = (list.permissions >> 3) & 07;
    if (!groupKept || !userIsInGroup(list.owner, list.group) || (ownerBits & ~groupBits) != 0)
        failWithNumber(errorNumber::accessDenied, "keep owner of", target);
}

// A list with a second name (a hard link) is never replaced: the rename
// would split the two, and a mailer reading the other name would go on with
// the old passwords without a word.
void refuseHardLinkedList(const FileStatus& list, const std::string& target) {
    if (list.linkCount > 1)
        failWithNumber(errorNumber::accessDenied, "keep links of", target);
}

} // namespace

void replaceSecurityList(const std::string& listPath, std::string_view newBytes) {
    const std::string target = resolvedPath(listPath);
    const std::string directory = directoryOf(target);
    const FileStatus listStatus = fileStatus(target);
    if (!listStatus.exists)
        failOperation(ENOENT, "open", target, OperationKind::Open);
    refuseHardLinkedList(listStatus, target);

    // Readable by the owner only until it has the list's own bits.
    OutputFile temporary = createTemporaryFile(directory, temporaryListStem, 0600);
    try {
        writeBytes(temporary, newBytes);
        // Permission bits last, as a change of owner may clear some.
        keepOwnerAndGroup(temporary, listStatus, target);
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
