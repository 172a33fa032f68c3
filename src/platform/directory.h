#pragma once

#include <string>
#include <vector>

namespace kw {

// The names of the stored message files of a directory, in the order the file
// system gives them: regular files whose name ends in ".msg" in any letter
// case and does not begin with "." (hidden). A directory that does not exist
// has none; any other failure to list it ends the run ("list PATH").
std::vector<std::string> listMessageFiles(const std::string& directory);

// directory joined with name ("" stands for the current directory).
std::string entryPath(const std::string& directory, const std::string& name);

} // namespace kw
