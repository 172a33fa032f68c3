#pragma once

#include <string>

namespace kw {

// The running program's own path, absolute: the path it was started by when
// that holds a "/" (symbolic links kept, so a link's directory counts), else
// the path of the running executable.
std::string ownProgramPath(const char* startedAs);

} // namespace kw
