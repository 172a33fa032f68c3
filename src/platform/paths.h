// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace kw {

// Paths of this host: "/" separates their parts.
constexpr char pathSeparator = '/';

// A directory as the host calls take it: "" stands for the current one, ".".
std::string directoryOrCurrent(const std::string& directory);

// The path without its trailing separators; "/" stays "/".
std::string withoutTrailingSeparators(std::string path);

// The directory part of a path, without the final "/" ("." for a bare name,
// "/" for a name in the root).
std::string directoryOf(const std::string& path);

// directory joined with a name: one "/" between them ("" stands for the
// current directory).
std::string pathInDirectory(std::string_view directory, std::string_view name);

// True when the name ends in ".msg", the extension in any letter case.
bool hasMessageExtension(std::string_view name);

// The running program's own path, absolute: the path it was started by when
// that holds a "/" (symbolic links kept, so a link's directory counts), else
// the path of the running executable.
std::string ownProgramPath(const char* startedAs);

} // namespace kw
