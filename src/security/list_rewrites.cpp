#include "security/list_rewrites.h"

#include "security/list_lines.h"
#include "text/text_helpers.h"
#include "text/text_lines.h"

namespace kw {

namespace {

// The rewrites judge every line of the list on each change, so they judge
// it in place: the same rules as list_lines (first 255 characters, trimmed,
// the system's upper case for Block), without a copy of the line.

std::string_view judgedView(std::string_view line) {
    std::string_view chars = line.substr(0, std::min(line.size(), ShortText::capacity));
    while (!chars.empty() && static_cast<unsigned char>(chars.back()) <= 32)
        chars.remove_suffix(1);
    while (!chars.empty() && static_cast<unsigned char>(chars.front()) <= 32)
        chars.remove_prefix(1);
    return chars;
}

// Whether chars, upper-cased, equal upper (given in upper case).
bool upperEquals(std::string_view chars, std::string_view upper) {
    if (chars.size() != upper.size())
        return false;
    for (std::size_t k = 0; k < chars.size(); ++k)
        if (upperChar(static_cast<unsigned char>(chars[k])) != static_cast<unsigned char>(upper[k]))
            return false;
    return true;
}

bool upperStartsWith(std::string_view chars, std::string_view upperStart) {
    return chars.size() >= upperStart.size() &&
           upperEquals(chars.substr(0, upperStart.size()), upperStart);
}

// A Plain line that is an entry of the sender: not a comment, and its
// address (before the first space) is the sender's, as plainEntryParts reads it.
bool isPlainEntryOf(std::string_view line, std::string_view sender) {
    const std::string_view judged = judgedView(line);
    if (judged.starts_with(';'))
        return false;
    const std::size_t firstSpace = judged.find(' ');
    if (firstSpace == std::string_view::npos || firstSpace == 0)
        return false;
    return judged.substr(0, firstSpace) == sender;
}

// A Block entry line of the sender: after "PASSWORD " the word up to the
// next space, upper-cased, is the sender's address, as blockEntryParts reads it.
bool isBlockEntryOf(std::string_view judged, std::string_view sender) {
    constexpr std::string_view entryStart = "PASSWORD ";
    if (!upperStartsWith(judged, entryStart))
        return false;
    const std::string_view rest = judged.substr(entryStart.size());
    // The upper case never makes a space, nor a space anything else.
    const std::size_t firstSpace = rest.find(' ');
    if (firstSpace == std::string_view::npos || firstSpace == 0)
        return false;
    return upperEquals(rest.substr(0, firstSpace), sender);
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

// A line the robot writes always starts on a line of its own.
void writeLine(std::string& out, std::string_view text, std::string_view lineEnd) {
    if (!out.empty() && out.back() != '\r' && out.back() != '\n')
        out += lineEnd;
    out += text;
    out += lineEnd;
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

std::string blockListWithEntry(std::string_view listBytes, const ShortText& senderAddress,
                               const ShortText& newPassword, BlockUpdate update) {
    const ListParts parts = listParts(listBytes);
    const std::string_view lineEnd = writtenLineEnd(parts.text);
    const std::string entryLine = blockEntryLine(senderAddress, newPassword);
    enum class Stage { BeforeSection, InSection, AfterSection };
    Stage stage = Stage::BeforeSection;
    // Every entry line of the sender inside the section goes: one left
    // behind would be found first by the next load, with an old password.
    const bool dropSenderEntries = update == BlockUpdate::Change;
    std::string out;
    out.reserve(listBytes.size() + entryLine.size() + blockOpeningLine.size() +
                blockClosingLine.size() + 4 * lineEnd.size());
    KeptBytes kept{out, parts.text};
    TextCursor cursor = textCursor(parts.text, LineEnds::AnyLineEnd);
    while (!atTextEnd(cursor) && stage != Stage::AfterSection) {
        const std::size_t lineStart = cursor.position;
        const RawLine line = readRawLine(cursor);
        const std::string_view judged = judgedView(line.content);
        if (stage == Stage::BeforeSection) {
            if (upperStartsWith(judged, "DEFINE SECURITY"))
                stage = Stage::InSection;
            continue;
        }
        if (upperStartsWith(judged, "END")) {
            kept.flushTo(lineStart);
            kept.keptFrom = cursor.position;
            writeLine(out, entryLine, lineEnd);
            writeLine(out, blockClosingLine, lineEnd);
            stage = Stage::AfterSection;
            continue;
        }
        if (dropSenderEntries && isBlockEntryOf(judged, senderAddress.view())) {
            kept.flushTo(lineStart);
            kept.keptFrom = cursor.position;
        }
    }
    // Every line after the section's closing line is kept as it is.
    kept.flushTo(parts.text.size());
    if (stage == Stage::BeforeSection)
        writeLine(out, blockOpeningLine, lineEnd);
    if (stage != Stage::AfterSection) {
        writeLine(out, entryLine, lineEnd);
        writeLine(out, blockClosingLine, lineEnd);
    }
    out += parts.tail;
    return out;
}

} // namespace

std::string_view writtenLineEnd(std::string_view listBytes) {
    TextCursor cursor = textCursor(listBytes, LineEnds::AnyLineEnd);
    const std::string_view firstLineEnd = readRawLine(cursor).lineEnd;
    return firstLineEnd == "\r\n" || firstLineEnd == "\r" ? "\r\n" : "\n";
}

std::string plainListWithChange(std::string_view listBytes, const ShortText& senderAddress,
                                const ShortText& newPassword) {
    const ListParts parts = listParts(listBytes);
    const std::string_view lineEnd = writtenLineEnd(parts.text);
    const std::string entryLine = plainEntryLine(senderAddress, newPassword);
    std::string out;
    out.reserve(listBytes.size() + entryLine.size() + 2 * lineEnd.size());
    KeptBytes kept{out, parts.text};
    TextCursor cursor = textCursor(parts.text, LineEnds::AnyLineEnd);
    while (!atTextEnd(cursor)) {
        const std::size_t lineStart = cursor.position;
        const RawLine line = readRawLine(cursor);
        if (isPlainEntryOf(line.content, senderAddress.view())) {
            kept.flushTo(lineStart);
            kept.keptFrom = cursor.position;
        }
    }
    kept.flushTo(parts.text.size());
    writeLine(out, entryLine, lineEnd);
    out += parts.tail;
    return out;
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
    writeLine(out, entryLine, writtenLineEnd(out));
    out += parts.tail;
    return out;
}

std::string blockListWithChange(std::string_view listBytes, const ShortText& senderAddress,
                                const ShortText& newPassword) {
    return blockListWithEntry(listBytes, senderAddress, newPassword, BlockUpdate::Change);
}

std::string blockListWithNewNode(std::string_view listBytes, const ShortText& senderAddress,
                                 const ShortText& newPassword) {
    return blockListWithEntry(listBytes, senderAddress, newPassword, BlockUpdate::NewNode);
}

} // namespace kw
