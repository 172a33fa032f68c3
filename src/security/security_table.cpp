#include "security/security_table.h"

namespace kw {

std::optional<std::size_t> findSecurityEntry(const SecurityTable& table, const ShortText& address) {
    for (std::size_t index = 0; index < table.entries.size(); ++index) {
        if (table.entries[index].address.view() == address.view())
            return index;
    }
    return std::nullopt;
}

void appendSecurityEntry(SecurityTable& table, const ShortText& address,
                         const ShortText& password) {
    table.entries.push_back(SecurityEntry{CappedText<20>(address), CappedText<20>(password)});
}

void changeSecurityEntry(SecurityTable& table, const ShortText& address,
                         const ShortText& password) {
    if (const auto index = findSecurityEntry(table, address))
        table.entries[*index].password = CappedText<20>(password);
    else
        appendSecurityEntry(table, address, password);
}

} // namespace kw
