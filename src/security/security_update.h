#pragma once

#include "config/settings.h"
#include "security/security_table.h"
#include "text/short_text.h"

namespace kw {

// Writes the sender's new password into the list file (in the layout of the
// settings), then gives the sender's entry in the table that password, so
// later requests of this run are judged against what the list now holds.
void changeSecurityPassword(const Settings& settings, SecurityTable& table,
                            const ShortText& senderAddress, const ShortText& newPassword);

// Adds an entry for a new node to the list file, then to the table.
void addSecurityNode(const Settings& settings, SecurityTable& table, const ShortText& senderAddress,
                     const ShortText& newPassword);

} // namespace kw
