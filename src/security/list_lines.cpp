/*
 * Splits single lines of a security list into address and password, and builds such lines. The
 * judged functions come first: the tests and the splitting expect their trimmed result, and for
 * the Block layout also its upper case, because they compare with upper-case words.
 */
#include "security/list_lines.h"

#include "text/text_helpers.h"

namespace kw {

ShortText judgedBlockLine(std::string_view line) {
    // ShortText cuts before the trimming, so leading blanks use up part of the 255 characters.
    return upperText(trimText(ShortText(line)));
}

bool isOpeningLine(const ShortText& judged) {
    return startsWith(judged, "DEFINE SECURITY");
}

bool isBlockEntryLine(const ShortText& judged) {
    return startsWith(judged, "PASSWORD ");
}

bool isLoaderClosingLine(const ShortText& judged) {
    // "  End " closes the section once judged, while "END SECURITY" does not.
    return judged == "END";
}

BlockEntryParts blockEntryParts(const ShortText& judged) {
    if (!isBlockEntryLine(judged))
        return BlockEntryParts{};
    const std::string_view rest = judged.view().substr(std::string_view("PASSWORD ").size());
    // "PASSWORD 1:2/3 ABC X" gives address 1:2/3 and password ABC. With two spaces after PASSWORD
    // the first space is at 0, so the address is empty and 1:2/3 becomes the password.
    const std::size_t firstSpace = rest.find(' ');
    if (firstSpace == std::string_view::npos)
        return BlockEntryParts{};
    const std::string_view afterAddress = rest.substr(firstSpace + 1);
    const std::string_view password = afterAddress.substr(0, afterAddress.find(' '));
    return BlockEntryParts{ShortText(rest.substr(0, firstSpace)), trimText(ShortText(password))};
}

ShortText judgedPlainLine(std::string_view line) {
    return trimText(ShortText(line));
}

bool isPlainComment(const ShortText& judged) {
    return startsWith(judged, ";");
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

} // namespace kw
