#include "text/text_lines.h"

#include <cstdint>
#include <cstring>

namespace kw {

namespace {

constexpr char endOfText = 0x1A;

} // namespace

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

// Whether one of the eight bytes of word is c (exact: the borrow of the
// subtraction cannot reach a byte above the lowest zero byte).
constexpr bool hasByte(std::uint64_t word, unsigned char c) {
    const std::uint64_t x = word ^ everyByte(c);
    return ((x - everyByte(1)) & ~x & everyByte(0x80)) != 0;
}

// The position of the first line end at or after start (bytes.size() when
// none): lists and messages are read line by line, so the scan goes eight
// bytes at a time up to the word that holds one.
std::size_t lineEndPosition(std::string_view bytes, std::size_t start, bool lfEndsLine) {
    std::size_t end = start;
    while (bytes.size() - end >= sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + end, sizeof word);
        if (hasByte(word, '\r') || (lfEndsLine && hasByte(word, '\n')))
            break;
        end += sizeof word;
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
