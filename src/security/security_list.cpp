// SPDX-License-Identifier: MIT
#include "security/security_list.h"

#include "platform/files.h"
#include "platform/runtime_failure.h"
#include "platform/temporary_files.h"
#include "security/list_layouts.h"
#include "security/reload_marker.h"

#include <cerrno>
#include <string>

namespace kw {

void loadSecurityList(Report& report, const Settings& settings, SecurityTable& table) {
    const std::string loading = stepText("Loading Passwords...");
    logLine(report, loading);
    appendToConsoleLine(report, loading);
    // An empty path opens nothing: the failure names the setting.
    if (settings.securityListPath.empty())
        failWithNumber(errorNumber::fileNotFound, "open", "(empty PASSWORD path)");
    clearSecurityEntries(table);
    table.listBytes = readWholeFile(settings.securityListPath.str(), table.listIdentity);
    consoleLine(report, loadListEntries(settings.securityListLayout, table.listBytes, table));
}

namespace {

bool replaceListIfUnchanged(const std::string& listPath, std::string_view newBytes,
                            const FileIdentity& expected, FileIdentity& written);

enum class ListChange { Password, NewNode };

// The change made on the list's present bytes, again on new ones while
// another program changes the list under it.
void changeList(const Settings& settings, SecurityTable& table, ListChange change,
                std::span<const ShortText> addresses, const ShortText& newPassword) {
    const std::string& listPath = settings.securityListPath.str();
    for (int tries = 0; tries < listChangeTries; ++tries) {
        if (!table.listIdentity.exists || fileIdentity(listPath) != table.listIdentity)
            table.listBytes = readWholeFile(listPath, table.listIdentity);
        std::string newBytes = change == ListChange::Password
                                   ? listWithChange(settings.securityListLayout, table.listBytes,
                                                    addresses, newPassword)
                                   : listWithNewNode(settings.securityListLayout, table.listBytes,
                                                     addresses.front(), newPassword);
        FileIdentity written;
        markReloadDue(settings);
        if (replaceListIfUnchanged(listPath, newBytes, table.listIdentity, written)) {
            table.listBytes = std::move(newBytes);
            table.listIdentity = written;
            return;
        }
        table.listIdentity = FileIdentity{};
    }
    failWithNumber(errorNumber::accessDenied, "replace", resolvedPath(listPath));
}

} // namespace

void changeSecurityPassword(const Settings& settings, SecurityTable& table,
                            std::span<const ShortText> addresses, const ShortText& newPassword) {
    changeList(settings, table, ListChange::Password, addresses, newPassword);
    for (const ShortText& address : addresses)
        changeSecurityEntry(table, address, newPassword);
}

void changeSecurityPassword(const Settings& settings, SecurityTable& table,
                            const ShortText& senderAddress, const ShortText& newPassword) {
    changeSecurityPassword(settings, table, addressesChangedWith(table, senderAddress),
                           newPassword);
}

void addSecurityNode(const Settings& settings, SecurityTable& table, const ShortText& senderAddress,
                     const ShortText& newPassword) {
    changeList(settings, table, ListChange::NewNode, std::span<const ShortText>(&senderAddress, 1),
               newPassword);
    appendSecurityEntry(table, senderAddress, newPassword);
}

namespace {

// The mailer that reads the list may run as its owner or in its group, so
// the new list keeps both. Where the robot may not give the owner back, it
// gives the group back, and replaces the list only when the owner keeps the
// access it had through that group.
void keepOwnerAndGroup(StagedFile& temporary, const FileStatus& list, const std::string& target) {
    if (changeStagedOwner(temporary, list.owner, list.group))
        return;
    const bool groupKept = changeStagedOwner(temporary, static_cast<uid_t>(-1), list.group);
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

// How often in a row the robot swaps another program's copy back into the
// list: each time means that yet another copy was renamed over the list
// between two of its own steps.
constexpr int swapBackLimit = 100;

enum class Swap { Replaced, Refused, Unsupported };

// Swaps the new list (at the staged name) with the list at target, where
// the file system can. The file it displaced must be the version expected:
// then it goes (Replaced). Another program's copy, renamed over the list
// after the robot's last look, is swapped back instead (Refused), and so is
// any copy renamed over the new list meanwhile, so that the list ends with
// the latest of them; the new list goes. Unsupported, and nothing changed,
// when the file system cannot swap names.
Swap swapInIfExpected(StagedFile& temporary, const std::string& target,
                      const FileIdentity& expected, const FileIdentity& written) {
    const std::string staged = temporary.path();
    if (!exchangeFiles(staged, target))
        return Swap::Unsupported;
    // The staged name now holds what the list held; a failure from here on
    // removes it as it would the new list, and a killed run leaves it to
    // the next one, which removes it.
    FileIdentity displaced = entryIdentity(staged);
    if (displaced == expected) {
        removeStagedFile(temporary);
        return Swap::Replaced;
    }
    FileIdentity inList = written;
    for (int swaps = 0; swaps < swapBackLimit; ++swaps) {
        if (!exchangeFiles(staged, target))
            failOperation(EINVAL, "exchange " + staged + " with", target, OperationKind::Other);
        const FileIdentity back = entryIdentity(staged);
        if (sameFile(back, inList)) {
            removeStagedFile(temporary);
            return Swap::Refused;
        }
        // Yet another copy had taken the list's name: it goes back in turn.
        inList = displaced;
        displaced = back;
    }
    failWithNumber(errorNumber::accessDenied, "replace", target);
}

// Replaces the list only while it is still the version expected: false, and
// the list as another program left it, when that program replaced or
// changed it since. The version is checked just before the replacement and,
// where the file system can swap names, on the very file the replacement
// displaced. written is then the identity of the new list.
bool replaceListIfUnchanged(const std::string& listPath, std::string_view newBytes,
                            const FileIdentity& expected, FileIdentity& written) {
    const std::string target = resolvedPath(listPath);
    const std::string directory = directoryOf(target);
    const FileStatus listStatus = fileStatus(target);
    if (!listStatus.exists)
        failOperation(ENOENT, "open", target, OperationKind::Open);
    refuseHardLinkedList(listStatus, target);

    // Readable by the owner only until it has the list's own bits.
    StagedFile temporary = createStagedTemporary(directory, temporaryListStem, 0600);
    writeStagedBytes(temporary, newBytes);
    // Permission bits last, as a change of owner may clear some.
    keepOwnerAndGroup(temporary, listStatus, target);
    setStagedPermissions(temporary, listStatus.permissions);
    written = finishStagedFile(temporary);
    if (expected.exists) {
        // Another program may have replaced or changed the list since it
        // was read: then these bytes would drop its change.
        if (fileIdentity(target) != expected)
            return false;
        // A rename right after that look would still drop a copy renamed
        // over the list in between; a swap shows what it displaced.
        switch (swapInIfExpected(temporary, target, expected, written)) {
        case Swap::Replaced:
            syncDirectory(directory);
            return true;
        case Swap::Refused:
            return false;
        case Swap::Unsupported:
            break;
        }
    }
    commitStagedReplacing(temporary, target);
    syncDirectory(directory);
    return true;
}

} // namespace

void replaceSecurityList(const std::string& listPath, std::string_view newBytes) {
    FileIdentity written;
    replaceListIfUnchanged(listPath, newBytes, FileIdentity{}, written);
}

bool replaceSecurityListIfUnchanged(const std::string& listPath, std::string_view newBytes,
                                    const FileIdentity& expected) {
    FileIdentity written;
    return replaceListIfUnchanged(listPath, newBytes, expected, written);
}

void removeStaleListTemporaries(const std::string& listPath, Report& report) {
    const auto target = resolvedPathIfExists(listPath);
    if (!target)
        return;
    for (const std::string& path : removeStaleTemporaries(
             directoryOf(*target), {temporaryListStem, editCopyStem, temporaryTallyStem}))
        reportLeftAlone(report, path);
}

} // namespace kw
