// SPDX-License-Identifier: MIT
#pragma once

#include "msgstore/current_message.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace kw {

// What reading a stored message file found.
struct StoredMessageRead {
    // False for a file shorter than the header: no message, and message is
    // left empty.
    bool isMessage = false;
    std::size_t shortFileSize = 0; // the size of such a file
    // True when the file was gone when it was to be opened (a tosser took
    // it since the directory was listed): nothing was read.
    bool gone = false;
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
