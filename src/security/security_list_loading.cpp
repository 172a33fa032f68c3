#include "security/security_list_loading.h"

#include "platform/files.h"
#include "platform/text_lines.h"
#include "security/security_lines.h"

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
    consoleWrite(report, loading);
    const std::string listBytes = readWholeFile(settings.securityListPath.str());
    table.entries.clear();
    if (settings.securityListLayout == SecurityListLayout::Plain) {
        const std::size_t linesRead = loadPlainEntries(listBytes, table);
        std::string count = "(";
        count += std::to_string(linesRead); // appended: GCC 12 warns falsely on "(" + string
        count += " lines) - Ok";
        consoleLine(report, count);
    } else {
        loadBlockEntries(listBytes, table);
        consoleLine(report, " Ok");
    }
}

} // namespace kw
