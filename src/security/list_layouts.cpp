// SPDX-License-Identifier: MIT
#include "security/list_layouts.h"

#include "security/list_lines.h"
#include "security/list_rewrites.h"
#include "text/text_lines.h"

#include <cstdlib>

namespace kw {

std::size_t loadPlainEntries(std::string_view listBytes, SecurityTable& table) {
    TextCursor cursor = textCursor(listBytes, LineEnds::AnyLineEnd);
    std::size_t linesRead = 0;
    while (!atTextEnd(cursor)) {
        const ShortText judged = judgedPlainLine(readRawLine(cursor).content);
        ++linesRead;
        if (isPlainComment(judged.view()))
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
            inSection = isOpeningLine(judged.view());
            continue;
        }
        if (isLoaderClosingLine(judged.view()))
            return;
        if (isBlockEntryLine(judged.view())) {
            const BlockEntryParts parts = blockEntryParts(judged);
            appendSecurityEntry(table, parts.address, parts.password);
        }
    }
}

std::string loadListEntries(SecurityListLayout layout, std::string_view listBytes,
                            SecurityTable& table) {
    switch (layout) {
    case SecurityListLayout::Plain: {
        // Appended, not "(" + string: GCC 12 warns falsely (-Wrestrict) on that at -O3.
        std::string report = "(";
        report += std::to_string(loadPlainEntries(listBytes, table));
        report += " lines) - Ok";
        return report;
    }
    case SecurityListLayout::Block:
        loadBlockEntries(listBytes, table);
        return " Ok";
    }
    // Reached only by a value that matches no case; without it control would run off the end of a
    // function that must return a string.
    std::abort(); // not a layout
}

std::string listWithChange(SecurityListLayout layout, std::string_view listBytes,
                           std::span<const ShortText> addresses, const ShortText& newPassword) {
    switch (layout) {
    case SecurityListLayout::Plain:
        return plainListWithChange(listBytes, addresses, newPassword);
    case SecurityListLayout::Block:
        return blockListWithChange(listBytes, addresses, newPassword);
    }
    std::abort(); // not a layout
}

std::string listWithNewNode(SecurityListLayout layout, std::string_view listBytes,
                            const ShortText& senderAddress, const ShortText& newPassword) {
    switch (layout) {
    case SecurityListLayout::Plain:
        return plainListWithNewNode(listBytes, senderAddress, newPassword);
    case SecurityListLayout::Block:
        return blockListWithNewNode(listBytes, senderAddress, newPassword);
    }
    std::abort(); // not a layout
}

} // namespace kw
