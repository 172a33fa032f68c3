#include "security/security_list_loading.h"

#include "platform/files.h"
#include "platform/runtime_failure.h"
#include "security/list_layouts.h"
#include "security/list_lines.h"
#include "text/text_lines.h"

#include <string>

namespace kw {

std::size_t loadPlainEntries(std::string_view listBytes, SecurityTable& table) {
    TextCursor cursor = textCursor(listBytes, LineEnds::AnyLineEnd);
    std::size_t linesRead = 0;
    while (!atTextEnd(cursor)) {
        const ShortText judged = judgedPlainLine(readRawLine(cursor).content);
        ++linesRead;
        if (isPlainComment(judged))
            continue;
        const PlainEntryParts parts = plainEntryParts(judged);
        appendSecurityEntry(table, parts.address, parts.password);
    }
    return linesRead;
}

void loadBlockEntries(std::string_view listBytes, SecurityTable& table) {
    TextCursor cursor = textCursor(listBytes, LineEnds::AnyLineEnd);
    bool inSection = false;
    while (!atTextEnd(cursor)) {
        const ShortText judged = judgedBlockLine(readRawLine(cursor).content);
        if (!inSection) {
            inSection = isOpeningLine(judged);
            continue;
        }
        if (isLoaderClosingLine(judged))
            return;
        if (isBlockEntryLine(judged)) {
            const BlockEntryParts parts = blockEntryParts(judged);
            appendSecurityEntry(table, parts.address, parts.password);
        }
    }
}

void loadSecurityList(Report& report, const Settings& settings, SecurityTable& table) {
    const std::string loading = stepText("Loading Passwords...");
    logLine(report, loading);
    appendToConsoleLine(report, loading);
    // An empty path opens nothing: the failure names the setting.
    if (settings.securityListPath.empty())
        failWithNumber(errorNumber::fileNotFound, "open", "(empty PASSWORD path)");
    table.entries.clear();
    table.listBytes = readWholeFile(settings.securityListPath.str(), table.listIdentity);
    consoleLine(report, loadListEntries(settings.securityListLayout, table.listBytes, table));
}

} // namespace kw
