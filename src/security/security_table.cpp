#include "security/security_table.h"

namespace kw {

std::optional<std::size_t> findSecurityEntry(const SecurityTable& table, const ShortText& address) {
    // An address longer than an entry holds matches none: the index holds
    // the texts as cut.
    const auto found = table.firstEntryOf.find(address.str());
    if (found == table.firstEntryOf.end())
        return std::nullopt;
    return found->second;
}

void clearSecurityEntries(SecurityTable& table) {
    table.entries.clear();
    table.firstEntryOf.clear();
}

void appendSecurityEntry(SecurityTable& table, const ShortText& address,
                         const ShortText& password) {
    table.entries.push_back(SecurityEntry{CappedText<20>(address), CappedText<20>(password)});
    // A duplicate keeps the index at the first entry of its address.
    table.firstEntryOf.try_emplace(table.entries.back().address.str(), table.entries.size() - 1);
}

void changeSecurityEntry(SecurityTable& table, const ShortText& address,
                         const ShortText& password) {
    if (const auto index = findSecurityEntry(table, address))
        table.entries[*index].password = CappedText<20>(password);
    else
        appendSecurityEntry(table, address, password);
}

} // namespace kw
