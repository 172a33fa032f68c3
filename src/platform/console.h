#pragma once

#include <string>
#include <string_view>

namespace kw {

// The console: standard output, written unbuffered so that every write is
// checked at once. lineOpen tells whether a line was begun and not ended;
// the pieces of that line wait in pending until the next write, so that a
// line reaches the console with one write.
struct Console {
    int descriptor = 1;
    bool lineOpen = false;
    std::string pending;
};

// Keeps bytes for the next writeConsole.
void holdConsolePiece(Console& console, std::string_view bytes);

// Writes what is pending, then bytes, with one write where the host allows;
// a failed write ends the run with 101.
void writeConsole(Console& console, std::string_view bytes);

} // namespace kw
