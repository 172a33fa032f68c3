// SPDX-License-Identifier: MIT
#pragma once

#include "text/short_text.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kw {

// A file read from start to end in pieces of at most the buffer's size, or
// bytes already in memory read the same way. The buffer belongs to the
// caller, so reading a file of any size takes no memory of its own.
struct InputStream {
    bool present = false; // false: the file did not exist
    int descriptor = -1;  // -1: the bytes are all in memory
    std::string path;
    char* storage = nullptr;
    std::size_t capacity = 0;
    const char* bytes = nullptr; // the piece read last
    std::size_t position = 0;    // next unread byte of the piece
    std::size_t filled = 0;      // bytes in the piece
    bool fileEnded = false;      // the file has no bytes behind the piece
    bool textEnded = false;      // a 0x1A was met: nothing behind it is text
    std::size_t piecesRead = 0;  // pieces of the file read so far, empty ones not counted
    std::size_t firstPieceSize = 0;

    InputStream() = default;
    InputStream(InputStream&& other) noexcept;
    InputStream& operator=(InputStream&&) = delete;
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;
    ~InputStream();
};

// Opens an entry of a directory others write into (a stored message) for
// reading only, through buffer (capacity > 0): without waiting and without
// following a symbolic link, and read only when it is a regular file. Anything else there (a FIFO,
// a device, a directory, a link), like a missing file, gives a closed stream; so a FIFO planted or
// swapped in never stalls the run. Any other failure ends the run with
// "open PATH".
InputStream openRegularInputStreamIfPresent(const std::string& path, char* buffer,
                                            std::size_t capacity);
// Reads bytes held in memory; they must outlive the stream.
InputStream memoryInputStream(std::string_view bytes);

// The whole file's bytes when they came in its first piece and the file
// ended behind them: they stay in the caller's buffer until its next use, so
// a caller that needs them again (to hash them) does not read the file twice.
// None for a file of more than one piece, or one not read to its end.
std::optional<std::string_view> wholeFileInBuffer(const InputStream& stream);

// Copies up to count bytes into out, fewer only at the end of the file.
// Returns how many. A failed read ends the run with "read PATH".
std::size_t readStreamBytes(InputStream& stream, char* out, std::size_t count);

// The text behind what was read, by the rules of stored messages: a line
// ends at CR (a LF right after it is skipped), a lone LF is an ordinary
// byte, 0x1A ends the text. A line keeps at most lineCapacity bytes; the
// rest of it is skipped up to its CR. These are the lines readTextLine gives
// for the same bytes. They are read here again because the run reads a
// stored message of any size through a fixed buffer, without holding the
// file, where a text cursor wants the whole text in memory.
constexpr std::size_t lineCapacity = shortTextCapacity;

// True when no text byte is left (end of file, or the next byte is 0x1A).
bool atStreamTextEnd(InputStream& stream);

// Reads one line into line without its line end and returns its length. At
// the end of the text: the empty line.
std::size_t readStreamLine(InputStream& stream, char (&line)[lineCapacity]);

} // namespace kw
