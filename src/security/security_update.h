#pragma once

#include "config/settings.h"
#include "security/security_table.h"
#include "text/short_text.h"

namespace kw {

// Writes the sender's new password into the list file (in the layout of the
// settings), then appends an entry with the password as received to the
// table. The table's earlier entry for the sender stays first, so lookups of
// this run still find the password the list had at the start of the run.
void changeSecurityPassword(const Settings& settings, SecurityTable& table,
                            const ShortText& senderAddress, const ShortText& newPassword);

// Adds an entry for a new node to the list file, then to the table.
void addSecurityNode(const Settings& settings, SecurityTable& table, const ShortText& senderAddress,
                     const ShortText& newPassword);

} // namespace kw
