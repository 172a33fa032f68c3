#include "security/security_update.h"

#include "platform/files.h"
#include "security/list_replacement.h"
#include "security/list_rewrites.h"

#include <string>

namespace kw {

void changeSecurityPassword(const Settings& settings, SecurityTable& table,
                            const ShortText& senderAddress, const ShortText& newPassword) {
    const std::string& listPath = settings.securityListPath.str();
    const std::string listBytes = readWholeFile(listPath);
    if (settings.securityListLayout == SecurityListLayout::Plain)
        replaceSecurityList(listPath, plainListWithChange(listBytes, senderAddress, newPassword));
    else
        replaceSecurityList(listPath, blockListWithChange(listBytes, senderAddress, newPassword));
    changeSecurityEntry(table, senderAddress, newPassword);
}

void addSecurityNode(const Settings& settings, SecurityTable& table, const ShortText& senderAddress,
                     const ShortText& newPassword) {
    const std::string& listPath = settings.securityListPath.str();
    const std::string listBytes = readWholeFile(listPath);
    if (settings.securityListLayout == SecurityListLayout::Plain)
        replaceSecurityList(listPath, plainListWithNewNode(listBytes, senderAddress, newPassword));
    else
        replaceSecurityList(listPath, blockListWithNewNode(listBytes, senderAddress, newPassword));
    appendSecurityEntry(table, senderAddress, newPassword);
}

} // namespace kw
