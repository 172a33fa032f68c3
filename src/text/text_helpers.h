// SPDX-License-Identifier: MIT
#pragma once

#include "text/short_text.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kw {

// Drops leading and trailing bytes of code 0 to 32.
ShortText trimText(const ShortText& text);

// Upper-case forms of the bytes 0x81 to 0xA7 (DOS code page 437 letters).
inline constexpr std::array<unsigned char, 39> upperCaseTable = {
    0x9A, 0x90, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49, 0x49,
    0x8E, 0x8F, 0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59, 0x99, 0x9A,
    0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5, 0x41, 0x4F};

// The system's own upper case: a-z and the table for 0x81..0xA7. Inline, as
// the list rewrites compare every line of the list with it.
inline unsigned char upperChar(unsigned char c) {
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned char>(c - 32);
    if (c >= 0x81 && c <= 0xA7)
        return upperCaseTable[c - 0x81];
    return c;
}
ShortText upperText(const ShortText& text);

// Whether chars, upper-cased, equal upper (given in upper case), and whether
// they begin with upperStart: in place, without a copy of chars.
inline bool upperEquals(std::string_view chars, std::string_view upper) {
    if (chars.size() != upper.size())
        return false;
    for (std::size_t k = 0; k < chars.size(); ++k)
        if (upperChar(static_cast<unsigned char>(chars[k])) != static_cast<unsigned char>(upper[k]))
            return false;
    return true;
}
inline bool upperStartsWith(std::string_view chars, std::string_view upperStart) {
    return chars.size() >= upperStart.size() &&
           upperEquals(chars.substr(0, upperStart.size()), upperStart);
}

// A set of byte values, used as the delimiter set of word extraction.
struct CharSet {
    std::bitset<256> members;

    static CharSet of(std::string_view chars) {
        CharSet set;
        for (char c : chars)
            set.members.set(static_cast<unsigned char>(c));
        return set;
    }
    bool contains(unsigned char c) const { return members.test(c); }
};

// The n-th (from 1) maximal run of non-delimiters, or the empty text.
ShortText extractWord(unsigned n, const ShortText& text, const CharSet& delimiters);

// Parses a decimal or "$"-hexadecimal number. On success value gets the low
// 16 bits as a signed number; on failure the position (from 1) where the parse
// stopped.
bool parseNumber(const ShortText& text, std::int16_t& value);

// The same parse with the whole 32-bit result (a failure position likewise).
bool parseWholeNumber(const ShortText& text, std::int32_t& value);

// The value parseNumber leaves, success or not, as an unsigned 16-bit field
// takes it: a text that is no number gives its failure position.
std::uint16_t numberOrFailurePosition(const ShortText& text);

ShortText numberText(std::int32_t value);

// Writes at most width - 1 characters and a zero byte; later bytes stay.
void textToZeroField(const ShortText& text, unsigned char* field, std::size_t width);
ShortText zeroFieldToText(const unsigned char* field, std::size_t width);

// A control byte: one below 32.
constexpr bool isControlByte(char c) {
    return static_cast<unsigned char>(c) < 32;
}
// A blank or a control byte: what a trimmed value loses at its ends.
constexpr bool isBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= 32;
}
// True when text holds a control byte.
bool holdsControlByte(std::string_view text);

// A file name or path as the console and the log show it: every control
// byte (below 32, and 0x7F) becomes "?", so that a name never sends escape
// sequences to the operator's terminal.
std::string shownName(std::string_view name);

// Position (from 0) of the first occurrence of c, or npos.
inline std::size_t findChar(const ShortText& text, char c) {
    return text.str().find(c);
}

} // namespace kw
