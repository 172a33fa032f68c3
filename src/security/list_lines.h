// SPDX-License-Identifier: MIT
#pragma once

#include "text/short_text.h"

#include <string>
#include <string_view>

namespace kw {

// How the lines of a security list are judged. A line is judged by its first
// 255 characters, trimmed (and upper-cased for the Block layout); the bytes
// of the line itself are never changed by judging. The rules below that
// take a judged view compare in the system's upper case, so they read a
// Block line alike whether it was upper-cased already or not; the rewrites
// judge in place, without upper-casing a copy of the line.

// The line trimmed (first 255 characters), in place.
std::string_view judgedLineView(std::string_view line);

// The line as the Block layout judges it: first 255 characters, trimmed,
// upper-cased.
ShortText judgedBlockLine(std::string_view line);

// "DEFINE SECURITY" opens a Block section (more text may follow).
bool isOpeningLine(std::string_view judged);
// "PASSWORD " (the word and one space) begins a Block entry line.
bool isBlockEntryLine(std::string_view judged);
// The loader closes a section only at a line that is exactly "END".
bool isLoaderClosingLine(std::string_view judged);
// The rewrites close a section at any line that begins with "END".
bool isRewriteClosingLine(std::string_view judged);

// Address and password of a Block entry line (judged, upper-cased): the word
// after "PASSWORD ", then the word after it. The address is empty when two
// spaces follow "PASSWORD" or no space follows the address.
struct BlockEntryParts {
    ShortText address;
    ShortText password;
};
BlockEntryParts blockEntryParts(const ShortText& judged);

// Whether a Block line (judged) is an entry line of the sender: its address,
// upper-cased as the loader reads it, is the sender's address text, whole. An
// empty address never is.
bool isBlockEntryOf(std::string_view judged, std::string_view sender);

// The Plain layout: a line trimmed (first 255 characters), its comment mark
// and its parts.
ShortText judgedPlainLine(std::string_view line);
bool isPlainComment(std::string_view judged);
struct PlainEntryParts {
    ShortText address;  // before the first space, whole; empty without a space
    ShortText password; // after it, trimmed and upper-cased
};
PlainEntryParts plainEntryParts(const ShortText& judged);

// Whether a Plain line (judged) is an entry line of the sender: no comment,
// and its address is the sender's address text, letter case included. An
// empty address never is.
bool isPlainEntryOf(std::string_view judged, std::string_view sender);

// The lines the robot writes into a security list (without line end).

// The address padded with spaces to 21 characters, then the password
// upper-cased; an address of 21 characters or more gets one space.
std::string plainEntryLine(const ShortText& address, const ShortText& password);

// " Password " + address + " " + the password upper-cased.
std::string blockEntryLine(const ShortText& address, const ShortText& password);

// The lines that open and close a Block section the robot writes itself.
constexpr std::string_view blockOpeningLine = "Define Security";
constexpr std::string_view blockClosingLine = "End";

// The line end of the lines the robot writes, from the list's text (before
// any 0x1A): CR LF when its first line ends with CR LF or a lone CR; LF
// otherwise, also for an empty text and for a single line without line end
// (a mailer that reads the list with LF line ends would take a CR as part
// of the password).
std::string_view writtenLineEnd(std::string_view listText);

// Appends a line the robot writes, with its line end, always on a line of
// its own: a line end first when out ends inside a line.
void appendWrittenLine(std::string& out, std::string_view line, std::string_view lineEnd);

} // namespace kw
