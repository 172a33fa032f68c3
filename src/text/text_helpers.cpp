// SPDX-License-Identifier: MIT
#include "text/text_helpers.h"

#include <string>

namespace kw {

namespace {

// Trims, upper-cases, splits and converts short texts, and copies them into and out of fixed-width
// fields that end in a zero byte. Both forms of number parsing rest on parseWholeNumber, which
// uses its one output parameter for two things: the value when it returns true, the failure
// position when it returns false. parseNumber narrows that result to 16 bits, and
// numberOrFailurePosition then drops the success flag. No state is kept between calls.
bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value of a hexadecimal digit in either case, or -1.
int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

ShortText trimText(const ShortText& text) {
    std::string_view chars = text.view();
    while (!chars.empty() && isBlankOrControl(chars.back()))
        chars.remove_suffix(1);
    while (!chars.empty() && isBlankOrControl(chars.front()))
        chars.remove_prefix(1);
    return ShortText(chars);
}

ShortText upperText(const ShortText& text) {
    std::string upper = text.str();
    for (char& c : upper)
        c = static_cast<char>(upperChar(static_cast<unsigned char>(c)));
    return ShortText(upper);
}

ShortText extractWord(unsigned n, const ShortText& text, const CharSet& delimiters) {
    ShortText result;
    unsigned count = 0;
    std::size_t i = 0;
    const std::size_t length = text.size();
    // Each pass skips one run of delimiters and then one word, copying only while count equals n.
    // For n = 0 the loop never starts, and with fewer than n words nothing is copied, so both give
    // the empty text.
    while (i < length && count != n) {
        while (i < length && delimiters.contains(text.at(i)))
            ++i;
        if (i < length)
            ++count;
        while (i < length && !delimiters.contains(text.at(i))) {
            if (count == n)
                result += static_cast<char>(text.at(i));
            ++i;
        }
    }
    return result;
}

bool parseNumber(const ShortText& text, std::int16_t& value) {
    std::int32_t whole = 0;
    const bool parsed = parseWholeNumber(text, whole);
    // Success keeps the low 16 bits; a failure its position.
    value = static_cast<std::int16_t>(static_cast<std::uint16_t>(whole & 0xFFFF));
    return parsed;
}

// 65535 goes through the signed value as -1 and comes back as 65535, while "12a" gives 3, the
// position of the "a".
std::uint16_t numberOrFailurePosition(const ShortText& text) {
    std::int16_t value = 0;
    parseNumber(text, value);
    return static_cast<std::uint16_t>(value);
}

bool parseWholeNumber(const ShortText& text, std::int32_t& value) {
    std::string_view chars = text.view();
    while (!chars.empty() && chars.back() == ' ')
        chars.remove_suffix(1);
    const std::size_t length = chars.size();
    auto failAt = [&value](std::size_t zeroBasedPosition) {
        value = static_cast<std::int32_t>(zeroBasedPosition + 1);
        return false;
    };

    std::size_t i = 0;
    while (i < length && chars[i] == ' ')
        ++i;
    bool negative = false;
    if (i < length && (chars[i] == '+' || chars[i] == '-')) {
        negative = chars[i] == '-';
        ++i;
    }
    const bool hexadecimal = i < length && chars[i] == '$';
    if (hexadecimal)
        ++i;
    // No digit follows: the empty text fails at 1, a lone "-" at 2.
    if (i == length)
        return failAt(i);

    std::uint32_t magnitude = 0;
    for (; i < length; ++i) {
        if (hexadecimal) {
            const int digit = hexDigitValue(chars[i]);
            // A further digit is refused once the top four bits are in use, as the shift would
            // lose them. "$FFFFFFFF" still passes and gives -1.
            if (digit < 0 || (magnitude >> 28) != 0)
                return failAt(i);
            magnitude = (magnitude << 4) | static_cast<std::uint32_t>(digit);
        } else {
            // The bound keeps the next step within 32 unsigned bits: at most 268435455 * 10 + 9 =
            // 2684354559.
            if (!isDecimalDigit(chars[i]) || magnitude >= (1u << 28))
                return failAt(i);
            magnitude = magnitude * 10 + static_cast<std::uint32_t>(chars[i] - '0');
        }
    }
    // -2147483648 is in range, 2147483648 is not and fails at 11, one past its last digit.
    if (!hexadecimal && (negative ? magnitude > (1u << 31) : magnitude > (1u << 31) - 1))
        return failAt(length);
    // Unsigned negation has no overflow, even for the lowest value.
    const std::uint32_t pattern = negative ? 0u - magnitude : magnitude;
    value = static_cast<std::int32_t>(pattern);
    return true;
}

ShortText numberText(std::int32_t value) {
    return ShortText(std::to_string(value));
}

void textToZeroField(const ShortText& text, unsigned char* field, std::size_t width) {
    if (width == 0)
        return;
    // One byte stays reserved for the zero, so a longer text is cut.
    const std::size_t count = std::min(text.size(), width - 1);
    for (std::size_t k = 0; k < count; ++k)
        field[k] = text.at(k);
    field[count] = 0;
}

ShortText zeroFieldToText(const unsigned char* field, std::size_t width) {
    std::size_t length = 0;
    // A completely filled field has no zero byte; the width then ends the scan.
    while (length < width && field[length] != 0)
        ++length;
    return ShortText(std::string_view(reinterpret_cast<const char*>(field), length));
}

bool holdsControlByte(std::string_view text) {
    for (const char c : text)
        if (isControlByte(c))
            return true;
    return false;
}

std::string shownName(std::string_view name) {
    constexpr char deleteByte = 0x7F;
    std::string shown(name);
    for (char& c : shown)
        if (isControlByte(c) || c == deleteByte)
            c = '?';
    return shown;
}

} // namespace kw
