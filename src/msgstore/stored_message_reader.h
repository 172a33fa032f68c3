#pragma once

#include "msgstore/current_message.h"

#include <string>
#include <string_view>

namespace kw {

// Reads the stored message at path into message, replacing every field. The
// file is opened for reading only. A file shorter than the header ends the
// run with runtime error 100; any failed file operation ends it too.
void readStoredMessage(const std::string& path, CurrentMessage& message);

// The same for the bytes of a whole stored message already in memory; fewer
// than headerSize of them end the run with runtime error 100.
void decodeStoredMessage(std::string_view bytes, CurrentMessage& message);

} // namespace kw
