#include "security/reload_marker.h"

#include "platform/files.h"
#include "platform/host_calls.h"
#include "platform/runtime_failure.h"

#include <cerrno>
#include <sys/stat.h>

namespace kw {

namespace {

// What stands at the marker's name, a link not followed: nothing (false), or
// an entry of any kind. One that cannot be looked at ends the run: taking it
// for absent could leave a change without its reload.
bool markerEntry(const std::string& marker, struct stat& info) {
    if (host::lstat(marker.c_str(), &info) == 0)
        return true;
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    failOperation(errno, "examine", marker, OperationKind::Open);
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
    struct stat info {};
    if (markerEntry(marker, info))
        return;
    OutputFile created = createNewFile(marker, 0600);
    closeFile(created);
    syncDirectory(directoryOf(marker));
}

bool reloadIsDue(const Settings& settings) {
    struct stat info {};
    return !settings.afterChange.empty() &&
           markerEntry(reloadMarkerPath(settings.securityListPath.str()), info);
}

void clearReloadDue(const Settings& settings, Report& report) {
    const std::string marker = reloadMarkerPath(settings.securityListPath.str());
    struct stat info {};
    if (!markerEntry(marker, info))
        return;
    if (S_ISREG(info.st_mode)) {
        deleteFile(marker);
    } else {
        // A link is unlinked, an empty directory removed; anything else
        // stays, and this reload is done all the same.
        const int removed =
            S_ISDIR(info.st_mode) ? host::rmdir(marker.c_str()) : host::unlink(marker.c_str());
        if (removed != 0 && errno != ENOENT) {
            reportLeftAlone(report, marker);
            return;
        }
    }
    syncDirectory(directoryOf(marker));
}

} // namespace kw
