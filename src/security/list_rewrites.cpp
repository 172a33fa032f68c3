#include "security/list_rewrites.h"

#include "security/list_lines.h"
#include "text/text_lines.h"

namespace kw {

namespace {

void copyLine(std::string& out, const RawLine& line) {
    out += line.content;
    out += line.lineEnd;
}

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
    TextCursor cursor = textCursor(parts.text, LineEnds::AnyLineEnd);
    while (!atTextEnd(cursor)) {
        const RawLine line = readRawLine(cursor);
        if (stage == Stage::AfterSection) {
            copyLine(out, line);
            continue;
        }
        const ShortText judged = judgedBlockLine(line.content);
        if (stage == Stage::BeforeSection) {
            copyLine(out, line);
            if (isOpeningLine(judged))
                stage = Stage::InSection;
            continue;
        }
        if (isRewriteClosingLine(judged)) {
            writeLine(out, entryLine, lineEnd);
            writeLine(out, blockClosingLine, lineEnd);
            stage = Stage::AfterSection;
            continue;
        }
        if (dropSenderEntries && isBlockEntryLine(judged)) {
            const ShortText address = blockEntryParts(judged).address;
            if (!address.empty() && address == senderAddress)
                continue;
        }
        copyLine(out, line);
    }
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
    std::string out;
    TextCursor cursor = textCursor(parts.text, LineEnds::AnyLineEnd);
    while (!atTextEnd(cursor)) {
        const RawLine line = readRawLine(cursor);
        const ShortText judged = judgedPlainLine(line.content);
        if (!isPlainComment(judged)) {
            const ShortText address = plainEntryParts(judged).address;
            if (!address.empty() && address == senderAddress)
                continue;
        }
        copyLine(out, line);
    }
    writeLine(out, plainEntryLine(senderAddress, newPassword), lineEnd);
    out += parts.tail;
    return out;
}

std::string plainListWithNewNode(std::string_view listBytes, const ShortText& senderAddress,
                                 const ShortText& newPassword) {
    // The new line goes at the end of the text, where the next load reads it;
    // what follows the text stays, up to where appending cuts the file.
    const std::string_view kept = listBytes.substr(0, appendPosition(listBytes));
    const ListParts parts = listParts(kept);
    std::string out(parts.text);
    writeLine(out, plainEntryLine(senderAddress, newPassword), writtenLineEnd(out));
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
