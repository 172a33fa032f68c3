#include "security/reload_marker.h"

#include "platform/files.h"

namespace kw {

std::string reloadMarkerPath(const std::string& listPath) {
    const auto target = resolvedPathIfExists(listPath);
    return pathInDirectory(directoryOf(target ? *target : listPath), reloadMarkerName);
}

void markReloadDue(const Settings& settings) {
    if (settings.afterChange.empty())
        return;
    const std::string marker = reloadMarkerPath(settings.securityListPath.str());
    // A marker that cannot be looked at ends the run: taking it for present
    // could leave a change without one.
    if (fileStatus(marker).exists)
        return;
    OutputFile created = createNewFile(marker, 0600);
    closeFile(created);
    syncDirectory(directoryOf(marker));
}

bool reloadIsDue(const Settings& settings) {
    return !settings.afterChange.empty() &&
           fileStatus(reloadMarkerPath(settings.securityListPath.str())).exists;
}

void clearReloadDue(const Settings& settings) {
    const std::string marker = reloadMarkerPath(settings.securityListPath.str());
    deleteFile(marker);
    syncDirectory(directoryOf(marker));
}

} // namespace kw
