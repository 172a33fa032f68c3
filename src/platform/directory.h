#pragma once

#include <string>
#include <vector>

namespace kw {

// The names of the stored message files of a directory, in the order the file
// system gives them: regular files whose name ends in ".msg" in any letter
// case and does not begin with "." (hidden). A directory that does not exist
// or cannot be read gives no names.
std::vector<std::string> listMessageFiles(const std::string& directory);

} // namespace kw
