// SPDX-License-Identifier: MIT
#pragma once

#include "text/short_text.h"

#include <cstddef>
#include <string_view>

namespace kw {

// The byte that ends a text: nothing behind it is text.
constexpr char endOfText = 0x1A;
// The line end the robot writes.
constexpr std::string_view crlf = "\r\n";

// Which bytes end a line of a text file.
enum class LineEnds {
    // Stored messages: a line ends at CR (a LF right after it is skipped);
    // a lone LF is an ordinary character.
    CarriageReturn,
    // The operator's own files: CR LF, CR alone or LF alone ends a line.
    AnyLineEnd,
};

// Reads the lines of a text held in memory. The byte 0x1A ends the text.
struct TextCursor {
    std::string_view bytes;
    std::size_t position = 0;
    LineEnds lineEnds = LineEnds::CarriageReturn;
};

TextCursor textCursor(std::string_view bytes, LineEnds lineEnds);

// True when no byte is left or the next byte is 0x1A.
bool atTextEnd(const TextCursor& cursor);

// One line without its line end, cut at 255 characters (the rest of the line
// is skipped). At the end of the text: the empty line. A stored message that
// the run reads in pieces gives the same lines through readStreamLine.
ShortText readTextLine(TextCursor& cursor);

// One line whole, with the line end it had ("" for a last line without one).
struct RawLine {
    std::string_view content;
    std::string_view lineEnd;
};
RawLine readRawLine(TextCursor& cursor);

// The bytes of the text: up to the first 0x1A, or all of them.
std::string_view textPart(std::string_view bytes);

// Appending to a text file looks at its last bytes: this many of them.
constexpr std::size_t appendTailSize = 128;
// Where appending to a text file of these bytes starts: before the first
// 0x1A among the last 128 bytes, else after the last byte.
std::size_t appendPosition(std::string_view bytes);

} // namespace kw
