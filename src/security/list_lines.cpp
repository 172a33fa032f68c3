// SPDX-License-Identifier: MIT
#include "security/list_lines.h"

#include "text/text_helpers.h"
#include "text/text_lines.h"

#include <algorithm>

namespace kw {

std::string_view judgedLineView(std::string_view line) {
    std::string_view chars = line.substr(0, std::min(line.size(), ShortText::capacity));
    while (!chars.empty() && static_cast<unsigned char>(chars.back()) <= 32)
        chars.remove_suffix(1);
    while (!chars.empty() && static_cast<unsigned char>(chars.front()) <= 32)
        chars.remove_prefix(1);
    return chars;
}

ShortText judgedBlockLine(std::string_view line) {
    return upperText(ShortText(judgedLineView(line)));
}

bool isOpeningLine(std::string_view judged) {
    return upperStartsWith(judged, "DEFINE SECURITY");
}

namespace {

constexpr std::string_view blockEntryStart = "PASSWORD ";

// The text after "PASSWORD " split at its first space: the address before
// it, the rest after it; none when the line is no entry line or the text
// holds no space. The upper case never makes a space, nor a space anything
// else, so the split is the same before and after upper-casing.
struct BlockEntryWords {
    std::string_view address;
    std::string_view afterAddress;
};

bool splitBlockEntry(std::string_view judged, BlockEntryWords& words) {
    if (!isBlockEntryLine(judged))
        return false;
    const std::string_view rest = judged.substr(blockEntryStart.size());
    const std::size_t firstSpace = rest.find(' ');
    if (firstSpace == std::string_view::npos)
        return false;
    words = BlockEntryWords{rest.substr(0, firstSpace), rest.substr(firstSpace + 1)};
    return true;
}

} // namespace

bool isBlockEntryLine(std::string_view judged) {
    return upperStartsWith(judged, blockEntryStart);
}

bool isLoaderClosingLine(std::string_view judged) {
    return upperEquals(judged, "END");
}

bool isRewriteClosingLine(std::string_view judged) {
    return upperStartsWith(judged, "END");
}

BlockEntryParts blockEntryParts(const ShortText& judged) {
    BlockEntryWords words;
    if (!splitBlockEntry(judged.view(), words))
        return BlockEntryParts{};
    const std::string_view password = words.afterAddress.substr(0, words.afterAddress.find(' '));
    return BlockEntryParts{ShortText(words.address), trimText(ShortText(password))};
}

bool isBlockEntryOf(std::string_view judged, std::string_view sender) {
    BlockEntryWords words;
    return splitBlockEntry(judged, words) && !words.address.empty() &&
           upperEquals(words.address, sender);
}

ShortText judgedPlainLine(std::string_view line) {
    return ShortText(judgedLineView(line));
}

bool isPlainComment(std::string_view judged) {
    return judged.starts_with(';');
}

PlainEntryParts plainEntryParts(const ShortText& judged) {
    const std::size_t firstSpace = findChar(judged, ' ');
    // A line of one word is all password, without an address.
    if (firstSpace == std::string::npos)
        return PlainEntryParts{ShortText(), upperText(judged)};
    // Unlike in a Block line, inner spaces stay in the password: "1:2/3  new word" gives "NEW
    // WORD".
    return PlainEntryParts{ShortText(judged.view().substr(0, firstSpace)),
                           upperText(trimText(ShortText(judged.view().substr(firstSpace + 1))))};
}

bool isPlainEntryOf(std::string_view judged, std::string_view sender) {
    if (isPlainComment(judged))
        return false;
    const std::size_t firstSpace = judged.find(' ');
    return firstSpace != std::string_view::npos && firstSpace != 0 &&
           judged.substr(0, firstSpace) == sender;
}

namespace {

constexpr std::size_t plainPasswordColumn = 21; // the password starts in column 22

} // namespace

std::string plainEntryLine(const ShortText& address, const ShortText& password) {
    std::string line = address.str();
    // Testing the size first keeps the unsigned subtraction from wrapping; a 20-character address
    // gets one space, as does a 30-character one.
    line.append(address.size() < plainPasswordColumn ? plainPasswordColumn - address.size() : 1,
                ' ');
    line += upperText(password).str();
    return line;
}

std::string blockEntryLine(const ShortText& address, const ShortText& password) {
    std::string line = " Password ";
    line += address.str();
    line += ' ';
    line += upperText(password).str();
    return line;
}

std::string_view writtenLineEnd(std::string_view listText) {
    TextCursor cursor = textCursor(listText, LineEnds::AnyLineEnd);
    const std::string_view firstLineEnd = readRawLine(cursor).lineEnd;
    return firstLineEnd == crlf || firstLineEnd == "\r" ? crlf : "\n";
}

void appendWrittenLine(std::string& out, std::string_view line, std::string_view lineEnd) {
    if (!out.empty() && out.back() != '\r' && out.back() != '\n')
        out += lineEnd;
    out += line;
    out += lineEnd;
}

} // namespace kw
