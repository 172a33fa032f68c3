// SPDX-License-Identifier: MIT
#include "security/security_table.h"

#include "text/text_helpers.h"

namespace kw {

// Holds the list's entries in memory as a vector in file order, plus a map from each address text
// to the index of its first entry. Address lookups go through the map alone, so a later duplicate
// is stored but not found by address. The map holds positions in the vector, so both must be
// changed together.
bool isProtectingPassword(const ShortText& storedPassword) {
    return !storedPassword.empty() && storedPassword != noPassword &&
           storedPassword != sessionsRefused;
}

std::optional<std::size_t> findSecurityEntry(const SecurityTable& table, const ShortText& address) {
    // An address longer than an entry holds matches none: the index holds
    // the texts as cut.
    const auto found = table.firstEntryOf.find(address.str());
    if (found == table.firstEntryOf.end())
        return std::nullopt;
    return found->second;
}

std::vector<ShortText> addressesChangedWith(const SecurityTable& table, const ShortText& sender) {
    std::vector<ShortText> addresses{sender};
    const auto senderEntry = findSecurityEntry(table, sender);
    if (!senderEntry)
        return addresses;
    const ShortText senderPassword(table.entries[*senderEntry].password);
    if (!isProtectingPassword(senderPassword))
        return addresses;
    const ShortText upperPassword = upperText(senderPassword);
    // With entries 0 A "abc", 1 B "ABC", 2 A "abc" and 3 C "x", sender A gives A and B: entry 2
    // matches too, but the map names entry 0 as the first of A.
    for (std::size_t index = 0; index < table.entries.size(); ++index) {
        const SecurityEntry& entry = table.entries[index];
        if (index == *senderEntry || !upperEquals(entry.password.view(), upperPassword.view()))
            continue;
        const ShortText address(entry.address);
        if (table.firstEntryOf.at(address.str()) == index)
            addresses.push_back(address);
    }
    return addresses;
}

// The list's bytes and identity stay as they are; only the parsed entries go.
void clearSecurityEntries(SecurityTable& table) {
    table.entries.clear();
    table.firstEntryOf.clear();
}

void appendSecurityEntry(SecurityTable& table, const ShortText& address,
                         const ShortText& password) {
    // The key is taken from the stored entry, not from the argument, so it is the text as cut.
    table.entries.push_back(SecurityEntry{AddressText(address), PasswordText(password)});
    // A duplicate keeps the index at the first entry of its address.
    table.firstEntryOf.try_emplace(table.entries.back().address.str(), table.entries.size() - 1);
}

void changeSecurityEntry(SecurityTable& table, const ShortText& address,
                         const ShortText& password) {
    if (const auto index = findSecurityEntry(table, address))
        table.entries[*index].password = PasswordText(password);
    else
        appendSecurityEntry(table, address, password);
}

} // namespace kw
