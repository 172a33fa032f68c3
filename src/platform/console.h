// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace kw {

// The system's own characters.
constexpr char stepMarker = static_cast<char>(0xFE);  // "■"
constexpr char lineDrawing = static_cast<char>(0xC4); // "─"

// How the console shows the system's own characters 0xFE "■" and 0xC4 "─":
// as those bytes (files, pipes, terminals of other code sets), or as their
// UTF-8 characters on a terminal whose locale uses UTF-8. Decided at the
// first write.
enum class ConsoleCharset { Undecided, Bytes, Utf8 };

// The console: standard output, written unbuffered so that every write is
// checked at once. lineOpen tells whether a line was begun and not ended;
// the pieces of that line wait in pending until the next write, so that a
// line reaches the console with one write.
//
// A quiet console (keywarden --quiet) writes nothing; what must be shown all
// the same clears quiet first.
struct Console {
    int descriptor = 1;
    bool quiet = false;
    bool lineOpen = false;
    ConsoleCharset charset = ConsoleCharset::Undecided;
    std::string pending = {};
};

// Keeps bytes for the next writeConsole.
void holdConsolePiece(Console& console, std::string_view bytes);

// Writes what is pending, then bytes, with one write where the host allows;
// a failed write ends the run with 101.
void writeConsole(Console& console, std::string_view bytes);

// Utf8 when descriptor is a terminal and the locale of the environment
// (LC_ALL, LC_CTYPE, LANG) has the code set UTF-8; else Bytes.
ConsoleCharset consoleCharsetOf(int descriptor);

// The bytes with 0xFE and 0xC4 replaced by U+25A0 and U+2500 in UTF-8 (for
// the console, and for a log with LOG_CHARSET=UTF-8).
std::string utf8ConsoleText(std::string_view bytes);

} // namespace kw
