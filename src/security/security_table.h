// SPDX-License-Identifier: MIT
#pragma once

#include "platform/files.h"
#include "text/short_text.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kw {

// The password binkd reads as "no password" for a link.
constexpr std::string_view noPassword = "-";
// The password binkd reads as "no session allowed" for a link.
constexpr std::string_view sessionsRefused = "!";

// Whether a stored password stands for a secret at all: "-", "!" and an
// empty one do not.
bool isProtectingPassword(const ShortText& storedPassword);

// One link of the node: its address text and the password kept for it.
struct SecurityEntry {
    AddressText address;
    PasswordText password;
};

// The entries of the list file in file order, then those added during the
// run. A password change updates the entry that lookups find; entries are
// never removed; duplicates are kept. Entries are added and cleared only
// through the procedures below, which keep the index of each address's
// first entry: every message looks its sender up, and a list holds
// thousands of entries.
struct SecurityTable {
    std::vector<SecurityEntry> entries;
    std::unordered_map<std::string, std::size_t> firstEntryOf;
    // The list file's bytes as the run last read or wrote them, with the
    // identity of that version: the next change starts from them while the
    // list is still that version.
    std::string listBytes;
    FileIdentity listIdentity;
};

// Index (from 0) of the first entry whose address equals address exactly.
std::optional<std::size_t> findSecurityEntry(const SecurityTable& table, const ShortText& address);

// The addresses a password change of the sender changes: the sender, then,
// in list order, every other address whose entry (the first of its address)
// holds the sender's password, compared in upper case as an old password is.
// They are taken for the link's other addresses (AKAs): binkd wants every
// address a caller presents to carry one password. A password that protects
// nothing ("-", "!", empty) is shared with no one.
std::vector<ShortText> addressesChangedWith(const SecurityTable& table, const ShortText& sender);

// Removes every entry.
void clearSecurityEntries(SecurityTable& table);

// Adds one entry at the end; each text is cut to 20 characters.
void appendSecurityEntry(SecurityTable& table, const ShortText& address, const ShortText& password);

// Gives the first entry of address the password (cut to 20 characters), so
// that later lookups of the run find the password the list now holds; an
// address without an entry gets one at the end.
void changeSecurityEntry(SecurityTable& table, const ShortText& address, const ShortText& password);

} // namespace kw
