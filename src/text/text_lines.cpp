#include "text/text_lines.h"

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

RawLine readRawLine(TextCursor& cursor) {
    const std::string_view bytes = cursor.bytes;
    const std::size_t start = cursor.position;
    std::size_t end = start;
    const bool lfEndsLine = cursor.lineEnds == LineEnds::AnyLineEnd;
    while (end < bytes.size() && bytes[end] != '\r' && !(lfEndsLine && bytes[end] == '\n'))
        ++end;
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
