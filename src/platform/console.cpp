// SPDX-License-Identifier: MIT
#include "platform/console.h"

#include "platform/files.h"
#include "platform/host_calls.h"
#include "platform/runtime_failure.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <string>

namespace kw {

namespace {

// Whatever refuses the console, the run ends with 101.
void writeAllToConsole(int descriptor, std::string_view bytes) {
    if (!writeAllTo(descriptor, bytes))
        failWithNumber(errorNumber::writeFailed, "write", "standard output");
}

} // namespace

ConsoleCharset consoleCharsetOf(int descriptor) {
    if (host::isatty(descriptor) != 1)
        return ConsoleCharset::Bytes;
    // Asks the environment's locale for its code set and puts the program's
    // own locale back, so nothing else of the program changes.
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = current == nullptr ? "C" : current;
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        const char* codeset = ::nl_langinfo(CODESET);
        utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    return utf8 ? ConsoleCharset::Utf8 : ConsoleCharset::Bytes;
}

std::string utf8ConsoleText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() + 8);
    for (const char c : bytes) {
        if (c == stepMarker)
            text += "\xE2\x96\xA0"; // U+25A0 BLACK SQUARE
        else if (c == lineDrawing)
            text += "\xE2\x94\x80"; // U+2500 BOX DRAWINGS LIGHT HORIZONTAL
        else
            text += c;
    }
    return text;
}

namespace {

// Writes bytes in the console's character set.
void writeInCharset(Console& console, std::string_view bytes) {
    if (console.charset == ConsoleCharset::Undecided)
        console.charset = consoleCharsetOf(console.descriptor);
    if (console.charset == ConsoleCharset::Utf8 &&
        bytes.find_first_of(std::string{stepMarker, lineDrawing}) != std::string_view::npos) {
        writeAllToConsole(console.descriptor, utf8ConsoleText(bytes));
        return;
    }
    writeAllToConsole(console.descriptor, bytes);
}

} // namespace

void holdConsolePiece(Console& console, std::string_view bytes) {
    if (!console.quiet)
        console.pending += bytes;
}

void writeConsole(Console& console, std::string_view bytes) {
    if (console.quiet)
        return;
    if (console.pending.empty()) {
        writeInCharset(console, bytes);
        return;
    }
    console.pending += bytes;
    std::string line;
    line.swap(console.pending);
    writeInCharset(console, line);
}

} // namespace kw
