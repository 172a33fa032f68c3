// SPDX-License-Identifier: MIT
#include "text/text_lines.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace kw {

std::string_view textPart(std::string_view bytes) {
    const std::size_t end = bytes.find(endOfText);
    return end == std::string_view::npos ? bytes : bytes.substr(0, end);
}

TextCursor textCursor(std::string_view bytes, LineEnds lineEnds) {
    TextCursor cursor;
    cursor.bytes = textPart(bytes);
    cursor.lineEnds = lineEnds;
    return cursor;
}

std::size_t appendPosition(std::string_view bytes) {
    const std::size_t tailStart = bytes.size() > appendTailSize ? bytes.size() - appendTailSize : 0;
    const std::size_t mark = bytes.find(endOfText, tailStart);
    return mark == std::string_view::npos ? bytes.size() : mark;
}

bool atTextEnd(const TextCursor& cursor) {
    return cursor.position >= cursor.bytes.size();
}

namespace {

constexpr std::uint64_t everyByte(unsigned char c) {
    return 0x0101010101010101ULL * c;
}

// The high bit of each byte of word that is zero. Exact up to the first zero
// byte (the borrow of the subtraction only reaches bytes above it), so the
// lowest bit set marks the first zero byte.
constexpr std::uint64_t zeroBytes(std::uint64_t word) {
    return (word - everyByte(1)) & ~word & everyByte(0x80);
}

// The position of the first line end at or after start (bytes.size() when
// none). Lists and messages are read line by line, so the scan looks at
// eight bytes at a time.
std::size_t lineEndPosition(std::string_view bytes, std::size_t start, bool lfEndsLine) {
    std::size_t end = start;
    if constexpr (std::endian::native == std::endian::little) {
        while (bytes.size() - end >= sizeof(std::uint64_t)) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data() + end, sizeof word);
            std::uint64_t found = zeroBytes(word ^ everyByte('\r'));
            if (lfEndsLine)
                found |= zeroBytes(word ^ everyByte('\n'));
            if (found != 0)
                return end + static_cast<std::size_t>(std::countr_zero(found)) / 8;
            end += sizeof word;
        }
    }
    while (end < bytes.size() && bytes[end] != '\r' && !(lfEndsLine && bytes[end] == '\n'))
        ++end;
    return end;
}

} // namespace

RawLine readRawLine(TextCursor& cursor) {
    const std::string_view bytes = cursor.bytes;
    const std::size_t start = cursor.position;
    const std::size_t end = lineEndPosition(bytes, start, cursor.lineEnds == LineEnds::AnyLineEnd);
    std::size_t next = end;
    if (next < bytes.size()) {
        if (bytes[next] == '\r' && next + 1 < bytes.size() && bytes[next + 1] == '\n')
            next += 2;
        else
            next += 1;
    }
    cursor.position = next;
    return RawLine{bytes.substr(start, end - start), bytes.substr(end, next - end)};
}

ShortText readTextLine(TextCursor& cursor) {
    return ShortText(readRawLine(cursor).content);
}

} // namespace kw
