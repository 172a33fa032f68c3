// SPDX-License-Identifier: MIT
#pragma once

#include "msgstore/current_message.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kw {

// The size of the buffer a stored message is read through: most messages
// come in one piece.
constexpr std::size_t storedMessageBufferSize = 65536;

// What reading a stored message file found.
struct StoredMessageRead {
    // False for a file shorter than the header: no message, and message is
    // left empty.
    bool isMessage = false;
    std::size_t shortFileSize = 0; // the size of such a file
    // True when the file was gone when it was to be opened (a tosser took
    // it since the directory was listed): nothing was read.
    bool gone = false;
    // The file's bytes when all of them came in one piece of the buffer
    // (see wholeFileInBuffer): valid until the buffer is used again.
    std::optional<std::string_view> wholeFile;
};

// Reads the stored message at path into message, replacing every field:
// the header, then the text line by line for its kludge values. The file is
// opened for reading only, without waiting, and read in pieces of a fixed
// size, whatever its own size. A file that no longer exists, or that is no
// longer a regular file (a FIFO swapped in since the listing), gives gone;
// any other failed file operation ends the run.
StoredMessageRead readStoredMessage(const std::string& path, CurrentMessage& message);

// The same through a buffer of the caller's (capacity > 0).
StoredMessageRead readStoredMessage(const std::string& path, CurrentMessage& message, char* buffer,
                                    std::size_t capacity);

// The same for the bytes of a whole stored message already in memory.
StoredMessageRead decodeStoredMessage(std::string_view bytes, CurrentMessage& message);

} // namespace kw
