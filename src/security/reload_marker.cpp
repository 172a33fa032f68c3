// SPDX-License-Identifier: MIT
#include "security/reload_marker.h"

#include "platform/files.h"
#include "platform/runtime_failure.h"

#include <cerrno>

namespace kw {

namespace {

// What stands at the marker's name, a link not followed: nothing (Missing),
// or an entry of any kind. One that cannot be looked at ends the run: taking
// it for absent could leave a change without its reload.
EntryKind markerEntry(const std::string& marker) {
    return entryStatus(marker, OperationKind::Open).kind;
}

} // namespace

std::string reloadMarkerPath(const std::string& listPath) {
    const auto target = resolvedPathIfExists(listPath);
    return pathInDirectory(directoryOf(target ? *target : listPath), reloadMarkerName);
}

void markReloadDue(const Settings& settings) {
    if (settings.afterChange.empty())
        return;
    const std::string marker = reloadMarkerPath(settings.securityListPath.str());
    // Any entry at the name, a FIFO, a directory or a dangling link
    // included, marks the reload as due.
    if (markerEntry(marker) != EntryKind::Missing)
        return;
    OutputFile created = createNewFile(marker, 0600);
    closeFile(created);
    syncDirectory(directoryOf(marker));
}

bool reloadIsDue(const Settings& settings) {
    return !settings.afterChange.empty() &&
           markerEntry(reloadMarkerPath(settings.securityListPath.str())) != EntryKind::Missing;
}

void clearReloadDue(const Settings& settings, Report& report) {
    const std::string marker = reloadMarkerPath(settings.securityListPath.str());
    const EntryKind kind = markerEntry(marker);
    if (kind == EntryKind::Missing)
        return;
    if (kind == EntryKind::Regular) {
        deleteFile(marker);
    } else {
        // A link is unlinked, an empty directory removed; anything else
        // stays, and this reload is done all the same.
        if (const int error = removeEntry(marker, kind); error != 0 && error != ENOENT) {
            reportLeftAlone(report, marker);
            return;
        }
    }
    syncDirectory(directoryOf(marker));
}

} // namespace kw
