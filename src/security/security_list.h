// SPDX-License-Identifier: MIT
#pragma once

#include "config/settings.h"
#include "report/report.h"
#include "security/security_table.h"
#include "text/short_text.h"

#include <span>
#include <string>
#include <string_view>

namespace kw {

// The list file: read into the table at the start of a run, changed for each
// request, replaced in one step.

// Reads the list file named by the settings in their layout into the table
// and reports: " ■ Loading Passwords..." to log and console, then on the
// console "(N lines) - Ok" (Plain) or " Ok" (Block). A file error ends the run.
void loadSecurityList(Report& report, const Settings& settings, SecurityTable& table);

// Writes the new password of the addresses (the sender first, then those
// that change with it, addressesChangedWith) into the list file (in the
// layout of the settings), then gives their entries in the table that
// password, so later requests of this run are judged against what the list
// now holds.
// Both changes start from the bytes the table holds while the list is still
// the version they came from, and read it again otherwise. Another program
// that replaces or changes the list meanwhile (an editor that writes a copy
// and renames it over the list) is seen at the replacement
// (replaceSecurityListIfUnchanged), and the change is made again on its
// bytes; after listChangeTries such tries the run ends with 5 at "replace
// PATH", nothing lost.
void changeSecurityPassword(const Settings& settings, SecurityTable& table,
                            std::span<const ShortText> addresses, const ShortText& newPassword);
// The change of the sender and the addresses that change with it.
void changeSecurityPassword(const Settings& settings, SecurityTable& table,
                            const ShortText& senderAddress, const ShortText& newPassword);

// Adds an entry for a new node to the list file, then to the table.
void addSecurityNode(const Settings& settings, SecurityTable& table, const ShortText& senderAddress,
                     const ShortText& newPassword);

constexpr int listChangeTries = 5;

// Replaces the list file's content with newBytes in one step. A list path
// that is a symbolic link is resolved first, so the target file is replaced.
// The new content is written to a temporary file of the run's own next to
// the target (".keywarden-list-XXXXXXXX.tmp", created exclusively), given
// the list's owner, group and permission bits, synced and renamed over the
// list; then the directory is synced. A robot that may not give the owner
// back gives the group back and replaces the list only when the owner keeps
// the access it had through it; otherwise the run ends with 5 at "keep owner
// of PATH". A list that has more than one hard link is not replaced: the
// run ends with 5 at "keep links of PATH". A failure removes that temporary file where possible and
// ends the run; the old list stays whole.
void replaceSecurityList(const std::string& listPath, std::string_view newBytes);

// The same, but only while the list is still the version expected (the
// identity of the bytes the change was made on): false, and the list left
// as another program made it, when that program replaced or changed it
// meanwhile. Where the file system can swap two names in one step
// (renameat2 with RENAME_EXCHANGE), the new list is swapped in and the file
// it displaced is checked: a copy another program renamed over the list
// just before is swapped back. Elsewhere the list is checked just before
// the rename.
bool replaceSecurityListIfUnchanged(const std::string& listPath, std::string_view newBytes,
                                    const FileIdentity& expected);

// Deletes the temporary files that killed runs left next to the list's
// target: list and tally temporaries, and the copy of an edit that was
// killed (the locks keep a live edit away). Only a run that holds the run
// lock may call it. An entry of such a name that is no regular file is
// reported as left alone. A list that does not exist has none.
void removeStaleListTemporaries(const std::string& listPath, Report& report);

} // namespace kw
