/*
 * Builds the text of a single entry for either list layout, upper-casing the password but leaving
 * the address as given.
 */
#include "security/entry_lines.h"

#include "text/text_helpers.h"

namespace kw {

namespace {

constexpr std::size_t plainPasswordColumn = 21; // the password starts in column 22

} // namespace

std::string plainEntryLine(const ShortText& address, const ShortText& password) {
    std::string line = address.str();
    // An 8-character address gets 13 spaces; from 21 on, the subtraction would give none or wrap
    // around.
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
