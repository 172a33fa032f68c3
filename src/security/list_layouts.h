// SPDX-License-Identifier: MIT
#pragma once

#include "config/settings.h"
#include "security/security_table.h"
#include "text/short_text.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kw {

// Every operation whose work depends on the list's layout dispatches here,
// one switch each, so a new layout shows every place it must be handled.

// Loads the entries of the list's bytes into the table; returns what the
// console line " ■ Loading Passwords..." ends with: "(N lines) - Ok" for a
// Plain list, " Ok" for a Block section.
std::string loadListEntries(SecurityListLayout layout, std::string_view listBytes,
                            SecurityTable& table);

// The list's new bytes after a password change of the addresses (the
// sender first), and after adding a node.
std::string listWithChange(SecurityListLayout layout, std::string_view listBytes,
                           std::span<const ShortText> addresses, const ShortText& newPassword);
std::string listWithNewNode(SecurityListLayout layout, std::string_view listBytes,
                            const ShortText& senderAddress, const ShortText& newPassword);

// The entries of a Plain list's bytes, appended to the table; the result is
// the number of lines read, comments and empty lines included.
std::size_t loadPlainEntries(std::string_view listBytes, SecurityTable& table);

// The entries of the first Block section in the bytes, appended to the table.
void loadBlockEntries(std::string_view listBytes, SecurityTable& table);

} // namespace kw
