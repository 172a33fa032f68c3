#pragma once

#include "text/short_text.h"

#include <string>
#include <string_view>

namespace kw {

// How the lines of a security list are judged. A line is judged by its first
// 255 characters, trimmed (and upper-cased for the Block layout); the bytes
// of the line itself are never changed by judging.

// The line as the Block layout judges it: first 255 characters, trimmed,
// upper-cased.
ShortText judgedBlockLine(std::string_view line);

// "DEFINE SECURITY" opens a Block section (more text may follow).
bool isOpeningLine(const ShortText& judged);
// "PASSWORD " (the word and one space) begins a Block entry line.
bool isBlockEntryLine(const ShortText& judged);
// The loader closes a section only at a line that is exactly "END".
bool isLoaderClosingLine(const ShortText& judged);

// Address and password of a Block entry line: the word after "PASSWORD ",
// then the word after it; both upper case. The address is empty when two
// spaces follow "PASSWORD" or no space follows the address; the rewrites
// compare this same address, whole, with the sender's.
struct BlockEntryParts {
    ShortText address;
    ShortText password;
};
BlockEntryParts blockEntryParts(const ShortText& judged);

// The Plain layout: a line trimmed (first 255 characters), its comment mark
// and its parts.
ShortText judgedPlainLine(std::string_view line);
bool isPlainComment(const ShortText& judged);
struct PlainEntryParts {
    ShortText address;  // before the first space, whole; empty without a space
    ShortText password; // after it, trimmed and upper-cased
};
PlainEntryParts plainEntryParts(const ShortText& judged);

// The lines the robot writes into a security list (without line end).

// The address padded with spaces to 21 characters, then the password
// upper-cased; an address of 21 characters or more gets one space.
std::string plainEntryLine(const ShortText& address, const ShortText& password);

// " Password " + address + " " + the password upper-cased.
std::string blockEntryLine(const ShortText& address, const ShortText& password);

// The lines that open and close a Block section the robot writes itself.
constexpr std::string_view blockOpeningLine = "Define Security";
constexpr std::string_view blockClosingLine = "End";

} // namespace kw
