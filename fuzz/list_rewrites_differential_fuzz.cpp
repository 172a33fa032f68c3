// SPDX-License-Identifier: MIT
// The list rewrites against the reference that judges every line whole:
// the same bytes for any list, sender and password. The first byte chooses
// the rewrite and whether the rest is the list itself or picks the pieces
// of one; the second chooses the sender (or, with its high bit, how many of
// the following bytes are the sender itself); the third adds the addresses
// that change with it.

#include "../tests/security/reference_list_rewrites.h"
#include "fuzz_check.h"
#include "security/list_rewrites.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace reference = kwtest::reference;
    if (size < 3)
        return 0;
    const unsigned rewrite = (data[0] >> 1) % 4;
    const bool fromPieces = (data[0] & 1) != 0;
    std::size_t used = 3;
    std::string sender(reference::senders[data[1] % reference::senders.size()]);
    if ((data[1] & 0x80) != 0) {
        const std::size_t length = std::min<std::size_t>(data[1] & 0x1F, size - used);
        sender.assign(reinterpret_cast<const char*>(data + used), length);
        used += length;
    }
    const std::string list =
        fromPieces ? reference::listFromPieces(data + used, size - used)
                   : std::string(reinterpret_cast<const char*>(data + used), size - used);
    const kw::ShortText senderText(sender);
    const kw::ShortText password(rewrite % 2 == 0 ? "newpw" : "PW2");
    // The sender first, then those that change with it.
    reference::Addresses addresses = reference::addressesFromPick(data[2]);
    addresses.front() = senderText;

    switch (rewrite) {
    case 0:
        FUZZ_CHECK(kw::plainListWithChange(list, addresses, password) ==
                   reference::plainListWithChange(list, addresses, password));
        break;
    case 1:
        FUZZ_CHECK(kw::plainListWithNewNode(list, senderText, password) ==
                   reference::plainListWithNewNode(list, senderText, password));
        break;
    case 2:
        FUZZ_CHECK(kw::blockListWithChange(list, addresses, password) ==
                   reference::blockListWithEntries(list, addresses, password, true));
        break;
    default:
        FUZZ_CHECK(kw::blockListWithNewNode(list, senderText, password) ==
                   reference::blockListWithEntry(list, senderText, password, false));
        break;
    }
    return 0;
}
