// SPDX-License-Identifier: MIT
#pragma once

#include "tool/tool_output.h"

#include <string>

namespace kw {

// What request writes: a netmail message as a tosser stores it.
struct RequestOptions {
    std::string from; // address texts as typed
    std::string to;
    std::string fromName = "Sysop";
    std::string toName = "Keywarden";
    std::string subject; // "-": read from standard input
    std::string netmailDir;
    // Marked Local, as a message written on this system: a tosser's scan
    // exports it. For a request written into a link's own netmail directory;
    // at the robot's node a tosser would export it to the robot's address as
    // a second copy.
    bool local = false;
};

// Writes the message into the netmail directory under a new number (the
// robot's own numbering and publishing: never overwriting) and prints its
// path. Returns the exit code: 0, 1 when it could not be written, 64 for a
// bad address or subject.
int writeRequest(ToolOutput& output, const RequestOptions& options);

} // namespace kw
