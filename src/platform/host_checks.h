// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace kw {

// What the tool asks the host about paths, users and terminals. The answers
// are those for the user running the tool (the real user id, as access(2)
// gives them); the robot is assumed to run as the same user.

// May the user read the file / list the directory / create and delete
// names in the directory / write the file.
bool mayRead(const std::string& path);
bool mayList(const std::string& directory);
bool mayChangeEntries(const std::string& directory);
bool mayWrite(const std::string& path);

// The path through every symbolic link, when it exists.
std::optional<std::string> realPathOf(const std::string& path);

// Whether the user the tool runs as may give a file this group: it is its
// effective group or one of its supplementary groups. (effectiveUser and
// userIsInGroup come from platform/files.h, as the robot uses them.)
bool runningUserIsInGroup(gid_t group);
std::string userName(uid_t user);
// The user of this name (or number), when there is one.
std::optional<uid_t> userNamed(const std::string& name);
// The number of hard links of the file a path names (links followed); 0
// when it cannot be examined.
unsigned long linkCount(const std::string& path);
std::string groupName(gid_t group);

// Creates a directory (and missing parents) with the given mode; false when
// it cannot, errno telling why.
bool makeDirectories(const std::string& path, mode_t permissions);
// Creates a symbolic link at path pointing to target; never replaces.
bool makeSymbolicLink(const std::string& target, const std::string& path);

// The current directory, "/" when it cannot be found.
std::string workingDirectory();

// The text of an errno value.
std::string systemErrorText(int osError);

// Reads one line from standard input without its "\n". None when the input
// ends, or cannot be read, before its first byte.
std::optional<std::string> readInputLine();
// The same without a final CR, after showing prompt on standard error with
// echo switched off while reading when standard input is a terminal.
std::optional<std::string> readSecretLine(const std::string& prompt);

} // namespace kw
