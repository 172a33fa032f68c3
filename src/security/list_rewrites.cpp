// SPDX-License-Identifier: MIT
#include "security/list_rewrites.h"

#include "security/list_lines.h"
#include "text/text_helpers.h"
#include "text/text_lines.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

namespace kw {

namespace {

// Most lines are passed over without being judged: a line is judged whole,
// by the rules of list_lines, only where a search of the text shows that it
// may be one the rewrite looks for. Such a search starts and stops at line
// starts.

// The line that starts at lineStart, whole, and where the next one starts
// (text holds no 0x1A: it is the text part already).
struct LineAt {
    RawLine line;
    std::size_t next;
};

LineAt lineAt(std::string_view text, std::size_t lineStart) {
    TextCursor cursor{text, lineStart, LineEnds::AnyLineEnd};
    const RawLine line = readRawLine(cursor);
    return LineAt{line, cursor.position};
}

bool isLineEndByte(char c) {
    return c == '\r' || c == '\n';
}

// The start of the line that holds position, not before from (a line start).
std::size_t lineStartOf(std::string_view text, std::size_t from, std::size_t position) {
    while (position > from && !isLineEndByte(text[position - 1]))
        --position;
    return position;
}

// The start of the first line from lineStart on that holds the searched
// bytes (not empty) wholly before limit; npos when none does. Every change
// searches the whole list, so the search is the C library's.
std::size_t nextLineHolding(std::string_view text, std::size_t lineStart, std::size_t limit,
                            std::string_view searched) {
    const void* found =
        ::memmem(text.data() + lineStart, limit - lineStart, searched.data(), searched.size());
    if (found == nullptr)
        return std::string_view::npos;
    return lineStartOf(text, lineStart,
                       static_cast<std::size_t>(static_cast<const char*>(found) - text.data()));
}

// Whether only the byte itself reads as its upper case: then a line that
// reads as a text in upper case holds that very text, and can be searched for.
bool onlyItselfReadsAs(unsigned char upper) {
    for (unsigned c = 0; c < 256; ++c)
        if (upperChar(static_cast<unsigned char>(c)) == upper && c != upper)
            return false;
    return upperChar(upper) == upper;
}

// The longest run of the sender's address in which every byte is the only
// one that reads as itself: every Block entry line of the sender holds it.
std::string_view searchablePart(std::string_view upper) {
    std::string_view longest;
    std::size_t runStart = 0;
    for (std::size_t k = 0; k <= upper.size(); ++k) {
        if (k < upper.size() && onlyItselfReadsAs(static_cast<unsigned char>(upper[k])))
            continue;
        if (k - runStart > longest.size())
            longest = upper.substr(runStart, k - runStart);
        runStart = k + 1;
    }
    return longest;
}

// The start of the section's closing line: the first line from bodyStart on
// whose judged text begins with END in upper case; npos when none does.
// Only a line whose first judged character reads as E can, so the bytes
// that read as E are searched for, each stream on its own.
std::size_t closingLineStart(std::string_view text, std::size_t bodyStart) {
    std::string readAsE;
    for (unsigned c = 0; c < 256; ++c)
        if (upperChar(static_cast<unsigned char>(c)) == 'E')
            readAsE += static_cast<char>(c);
    std::vector<std::size_t> next(readAsE.size());
    for (std::size_t k = 0; k < readAsE.size(); ++k)
        next[k] = text.find(readAsE[k], bodyStart);
    for (;;) {
        const auto nearest = std::min_element(next.begin(), next.end());
        const std::size_t found = *nearest;
        if (found == std::string_view::npos)
            return std::string_view::npos;
        *nearest = text.find(readAsE[static_cast<std::size_t>(nearest - next.begin())], found + 1);
        // The first judged character: only bytes up to 32 (no line end)
        // stand before it on its line, and it is among the first 255.
        std::size_t lineStart = found;
        while (lineStart > bodyStart && !isLineEndByte(text[lineStart - 1]) &&
               static_cast<unsigned char>(text[lineStart - 1]) <= 32)
            --lineStart;
        if (lineStart > bodyStart && !isLineEndByte(text[lineStart - 1]))
            continue;
        if (found - lineStart >= ShortText::capacity)
            continue;
        if (isRewriteClosingLine(judgedLineView(lineAt(text, lineStart).line.content)))
            return lineStart;
    }
}

// The bytes out of the list, gathered: kept lines that follow each other
// are copied in one piece.
struct KeptBytes {
    std::string& out;
    std::string_view text;
    std::size_t keptFrom = 0;

    void flushTo(std::size_t position) {
        out.append(text.substr(keptFrom, position - keptFrom));
        keptFrom = position;
    }
};

enum class EntryRule { Plain, Block };

bool isEntryOf(EntryRule rule, std::string_view line, std::string_view sender) {
    const std::string_view judged = judgedLineView(line);
    return rule == EntryRule::Plain ? isPlainEntryOf(judged, sender)
                                    : isBlockEntryOf(judged, sender);
}

// A line of the text to drop: from its start to the next line's start.
struct LineSpan {
    std::size_t start;
    std::size_t next;
    bool operator<(const LineSpan& other) const { return start < other.start; }
    bool operator==(const LineSpan& other) const = default;
};

// Finds every entry line of the sender among the lines from from to to:
// only the lines that hold searched (a part of every such line) are
// judged; every line when searched is empty.
void findEntriesOf(std::string_view text, std::size_t from, std::size_t to, EntryRule rule,
                   std::string_view sender, std::string_view searched,
                   std::vector<LineSpan>& found) {
    while (from < to) {
        const std::size_t lineStart =
            searched.empty() ? from : nextLineHolding(text, from, to, searched);
        if (lineStart == std::string_view::npos)
            return;
        const LineAt at = lineAt(text, lineStart);
        if (isEntryOf(rule, at.line.content, sender))
            found.push_back(LineSpan{lineStart, at.next});
        from = at.next;
    }
}

// A part of every entry line of the address: a Plain address is compared
// byte for byte, so every such line holds all of it.
std::string_view searchedPartOf(EntryRule rule, std::string_view address) {
    return rule == EntryRule::Plain ? address : searchablePart(address);
}

// Drops every entry line of each address among the lines from from to to.
// A line found for two addresses (two spellings the upper case reads as
// one) is dropped once.
void dropEntriesOf(KeptBytes& kept, std::size_t from, std::size_t to, EntryRule rule,
                   std::span<const ShortText> addresses) {
    std::vector<LineSpan> dropped;
    for (const ShortText& address : addresses)
        findEntriesOf(kept.text, from, to, rule, address.view(),
                      searchedPartOf(rule, address.view()), dropped);
    std::sort(dropped.begin(), dropped.end());
    dropped.erase(std::unique(dropped.begin(), dropped.end()), dropped.end());
    for (const LineSpan& line : dropped) {
        kept.flushTo(line.start);
        kept.keptFrom = line.next;
    }
}

// The entry lines of the addresses, in their order.
void writeEntryLines(std::string& out, EntryRule rule, std::span<const ShortText> addresses,
                     const ShortText& newPassword, std::string_view lineEnd) {
    for (const ShortText& address : addresses)
        appendWrittenLine(out,
                          rule == EntryRule::Plain ? plainEntryLine(address, newPassword)
                                                   : blockEntryLine(address, newPassword),
                          lineEnd);
}

std::size_t entryLinesSize(std::span<const ShortText> addresses, const ShortText& newPassword) {
    std::size_t size = 0;
    for (const ShortText& address : addresses)
        size += address.size() + newPassword.size() + 32;
    return size;
}

enum class BlockUpdate { Change, NewNode };

// The list split at its first 0x1A: the text that every read sees, and the
// bytes from the 0x1A on, which a rewrite hands back unchanged.
struct ListParts {
    std::string_view text;
    std::string_view tail;
};

ListParts listParts(std::string_view bytes) {
    const std::string_view text = textPart(bytes);
    return ListParts{text, bytes.substr(text.size())};
}

std::string blockListWithEntries(std::string_view listBytes, std::span<const ShortText> addresses,
                                 const ShortText& newPassword, BlockUpdate update) {
    const ListParts parts = listParts(listBytes);
    const std::string_view lineEnd = writtenLineEnd(parts.text);
    // Every entry line of the addresses inside the section goes: one left
    // behind would be found first by the next load, with an old password.
    const bool dropSenderEntries = update == BlockUpdate::Change;
    std::string out;
    out.reserve(listBytes.size() + entryLinesSize(addresses, newPassword) +
                blockOpeningLine.size() + blockClosingLine.size() + 4 * lineEnd.size());
    KeptBytes kept{out, parts.text};
    const std::string_view text = parts.text;
    // The section opens at the first line whose judged text begins with
    // DEFINE SECURITY; its body starts on the next line.
    std::size_t bodyStart = std::string_view::npos;
    for (std::size_t lineStart = 0; lineStart < text.size();) {
        const LineAt at = lineAt(text, lineStart);
        if (isOpeningLine(judgedLineView(at.line.content))) {
            bodyStart = at.next;
            break;
        }
        lineStart = at.next;
    }
    if (bodyStart == std::string_view::npos) {
        kept.flushTo(text.size());
        appendWrittenLine(out, blockOpeningLine, lineEnd);
        writeEntryLines(out, EntryRule::Block, addresses, newPassword, lineEnd);
        appendWrittenLine(out, blockClosingLine, lineEnd);
        out += parts.tail;
        return out;
    }
    const std::size_t closing = closingLineStart(text, bodyStart);
    const std::size_t bodyEnd = closing == std::string_view::npos ? text.size() : closing;
    if (dropSenderEntries)
        dropEntriesOf(kept, bodyStart, bodyEnd, EntryRule::Block, addresses);
    if (closing != std::string_view::npos) {
        kept.flushTo(closing);
        kept.keptFrom = lineAt(text, closing).next;
        writeEntryLines(out, EntryRule::Block, addresses, newPassword, lineEnd);
        appendWrittenLine(out, blockClosingLine, lineEnd);
    }
    // Every line after the section's closing line is kept as it is.
    kept.flushTo(text.size());
    if (closing == std::string_view::npos) {
        writeEntryLines(out, EntryRule::Block, addresses, newPassword, lineEnd);
        appendWrittenLine(out, blockClosingLine, lineEnd);
    }
    out += parts.tail;
    return out;
}

} // namespace

std::string plainListWithChange(std::string_view listBytes, std::span<const ShortText> addresses,
                                const ShortText& newPassword) {
    const ListParts parts = listParts(listBytes);
    const std::string_view lineEnd = writtenLineEnd(parts.text);
    std::string out;
    out.reserve(listBytes.size() + entryLinesSize(addresses, newPassword) + 2 * lineEnd.size());
    KeptBytes kept{out, parts.text};
    dropEntriesOf(kept, 0, parts.text.size(), EntryRule::Plain, addresses);
    kept.flushTo(parts.text.size());
    writeEntryLines(out, EntryRule::Plain, addresses, newPassword, lineEnd);
    out += parts.tail;
    return out;
}

std::string plainListWithChange(std::string_view listBytes, const ShortText& senderAddress,
                                const ShortText& newPassword) {
    return plainListWithChange(listBytes, std::span<const ShortText>(&senderAddress, 1),
                               newPassword);
}

std::string plainListWithNewNode(std::string_view listBytes, const ShortText& senderAddress,
                                 const ShortText& newPassword) {
    // The new line goes at the end of the text, where the next load reads it;
    // what follows the text stays, up to where appending cuts the file.
    const std::string_view kept = listBytes.substr(0, appendPosition(listBytes));
    const ListParts parts = listParts(kept);
    const std::string entryLine = plainEntryLine(senderAddress, newPassword);
    std::string out;
    out.reserve(kept.size() + entryLine.size() + 4);
    out += parts.text;
    appendWrittenLine(out, entryLine, writtenLineEnd(out));
    out += parts.tail;
    return out;
}

std::string blockListWithChange(std::string_view listBytes, std::span<const ShortText> addresses,
                                const ShortText& newPassword) {
    return blockListWithEntries(listBytes, addresses, newPassword, BlockUpdate::Change);
}

std::string blockListWithChange(std::string_view listBytes, const ShortText& senderAddress,
                                const ShortText& newPassword) {
    return blockListWithChange(listBytes, std::span<const ShortText>(&senderAddress, 1),
                               newPassword);
}

std::string blockListWithNewNode(std::string_view listBytes, const ShortText& senderAddress,
                                 const ShortText& newPassword) {
    return blockListWithEntries(listBytes, std::span<const ShortText>(&senderAddress, 1),
                                newPassword, BlockUpdate::NewNode);
}

} // namespace kw
