/*
 * Both operations read the list file, hand the edited bytes to replaceSecurityList and only then
 * touch the table. An exception on the way to that point leaves the table's entries as they were.
 */
#include "security/security_update.h"

#include "platform/files.h"
#include "security/list_layouts.h"
#include "security/list_replacement.h"

#include <string>

namespace kw {

void changeSecurityPassword(const Settings& settings, SecurityTable& table,
                            const ShortText& senderAddress, const ShortText& newPassword) {
    const std::string& listPath = settings.securityListPath.str();
    const std::string listBytes = readWholeFile(listPath);
    replaceSecurityList(listPath, listWithChange(settings.securityListLayout, listBytes,
                                                 senderAddress, newPassword));
    changeSecurityEntry(table, senderAddress, newPassword);
}

void addSecurityNode(const Settings& settings, SecurityTable& table, const ShortText& senderAddress,
                     const ShortText& newPassword) {
    const std::string& listPath = settings.securityListPath.str();
    const std::string listBytes = readWholeFile(listPath);
    replaceSecurityList(listPath, listWithNewNode(settings.securityListLayout, listBytes,
                                                  senderAddress, newPassword));
    // No lookup comes first: if the address already has an entry, this adds a second one and
    // lookups still find the first, with its password.
    appendSecurityEntry(table, senderAddress, newPassword);
}

} // namespace kw
