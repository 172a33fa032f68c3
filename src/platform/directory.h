#pragma once

#include <string>
#include <vector>

namespace kw {

// The names of a directory's entries, in the order the file system gives
// them. A directory that does not exist has none; any other failure to list
// it ends the run ("list PATH").
std::vector<std::string> directoryEntries(const std::string& directory);

// The names of the stored message files of a directory, in the order the file
// system gives them: regular files whose name ends in ".msg" in any letter
// case and does not begin with "." (hidden).
std::vector<std::string> listMessageFiles(const std::string& directory);

// directory joined with name ("" stands for the current directory).
std::string entryPath(const std::string& directory, const std::string& name);

// True for a regular file (a link is not followed); false when it is gone.
bool isRegularFile(const std::string& path);

} // namespace kw
