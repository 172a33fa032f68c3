#pragma once

#include <string_view>

namespace kw {

// The console: standard output, written unbuffered so that every write is
// checked at once. lineOpen tells whether a line was begun and not ended.
struct Console {
    int descriptor = 1;
    bool lineOpen = false;
};

// Writes bytes to the console; a failed write ends the run with 101.
void writeConsole(Console& console, std::string_view bytes);

} // namespace kw
