#pragma once

#include <string>
#include <string_view>

namespace kw {

// The temporary file of a rewrite, in the list file's own directory.
constexpr std::string_view temporaryListName = "keyswap.tmp";

// Replaces the list file's content with newBytes in one step. A list path
// that is a symbolic link is resolved first, so the target file is replaced.
// The new content is written to a fresh "keyswap.tmp" next to the target
// (a stale one is removed first), given the list's owner, group and
// permission bits, synced and renamed over the list; then the directory is
// synced. A robot that may not give the owner back gives the group back and
// replaces the list only when the owner keeps the access it had through it;
// otherwise the run ends with 5 at "keep owner of PATH". A failure removes
// the temporary file where possible and ends the run; the old list stays whole.
void replaceSecurityList(const std::string& listPath, std::string_view newBytes);

} // namespace kw
