// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

// The names of the stored message files of a directory, in the order the
// file system gave them: regular files whose name ends in ".msg" in any
// letter case and does not begin with "." (hidden). Held as one block of
// bytes, each name followed by a zero byte, so a listing costs about the
// length of its names.
struct MessageListing {
    std::string names;
    std::size_t count = 0;
};

// Lists the directory once. A directory that does not exist gives no names;
// one that cannot be opened or read ends the run at "list DIRECTORY" with
// the error of that failure (3 not a directory, 5 access denied).
MessageListing listMessageFiles(const std::string& directory);

// Gives the listed name at position and moves position behind it; false
// when no name is left. Start with position 0.
bool nextListedName(const MessageListing& listing, std::size_t& position, std::string_view& name);

// The names of the entries of a directory that begin with prefix, of any
// kind, in the order the file system gave them. A directory that cannot be
// opened gives none; a listing that fails ends where it failed.
std::vector<std::string> entryNamesStartingWith(const std::string& directory,
                                                std::string_view prefix);

// The names of the regular files of a directory that begin with prefix
// (hidden ones too), sorted. A directory that does not exist gives none; any
// other failure ends the run at "list DIRECTORY".
std::vector<std::string> filesNamedWith(const std::string& directory, std::string_view prefix);

} // namespace kw
