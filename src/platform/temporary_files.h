#pragma once

#include "platform/files.h"

#include <string>
#include <string_view>
#include <sys/types.h>

namespace kw {

// Temporary files of the robot are named stem, 8 random lower-case
// hexadecimal digits and ".tmp", e.g. ".keywarden-list-3f09a1c2.tmp". The
// leading "." keeps them out of every "*.msg" listing.
constexpr std::string_view temporaryAnswerStem = ".keywarden-answer-";
constexpr std::string_view temporaryListStem = ".keywarden-list-";

// Creates a new temporary file in directory under a name no file has (the
// creation is exclusive; a name that exists is never touched, another one is
// drawn), with creationPermissions (less the umask). A failure ends the run.
OutputFile createTemporaryFile(const std::string& directory, std::string_view stem,
                               mode_t permissions);

// True when name is stem, 8 lower-case hexadecimal digits and ".tmp".
bool isTemporaryName(std::string_view name, std::string_view stem);

// Deletes the regular files of directory whose name is a temporary name of
// stem: files that an earlier run left when it was killed. Only a run that
// holds the run lock may call it. A directory that does not exist, or that
// cannot be listed, shows none; a leftover that cannot be deleted ends the
// run.
void removeStaleTemporaries(const std::string& directory, std::string_view stem);

} // namespace kw
