/*
 * Announces the step, then replaces the table's entries with those of the configured list file;
 * loadListEntries gets the bytes just stored in the table.
 */
#include "security/security_list_loading.h"

#include "platform/files.h"
#include "platform/runtime_failure.h"
#include "security/list_layouts.h"

#include <string>

namespace kw {

void loadSecurityList(Report& report, const Settings& settings, SecurityTable& table) {
    const std::string loading = stepText("Loading Passwords...");
    logLine(report, loading);
    appendToConsoleLine(report, loading);
    // An empty path opens nothing: the failure names the setting.
    if (settings.securityListPath.empty())
        failWithNumber(errorNumber::fileNotFound, "open", "(empty PASSWORD path)");
    // Emptied before the read, so a read that throws leaves the table without entries, not with
    // old ones.
    clearSecurityEntries(table);
    table.listBytes = readWholeFile(settings.securityListPath.str(), table.listIdentity);
    consoleLine(report, loadListEntries(settings.securityListLayout, table.listBytes, table));
}

} // namespace kw
