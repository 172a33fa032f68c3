// SPDX-License-Identifier: MIT
// The rewrites against the reference that judges every line whole: the
// same bytes for random lists made of the pieces that matter (sections,
// closing lines, entries of the sender in every letter case, long lines,
// all three line ends, a 0x1A), and for each sender, including those no
// entry can have.

#include "reference_list_rewrites.h"
#include "security/list_rewrites.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

namespace reference = kwtest::reference;

struct Rewritten {
    std::string expected;
    std::string actual;
};

enum class Rewrite { PlainChange, PlainNewNode, BlockChange, BlockNewNode };

// A change rewrites all the addresses (the sender first); a new node only
// the first.
Rewritten rewritten(Rewrite rewrite, const std::string& list, const reference::Addresses& addresses,
                    const kw::ShortText& password) {
    switch (rewrite) {
    case Rewrite::PlainChange:
        return {reference::plainListWithChange(list, addresses, password),
                kw::plainListWithChange(list, addresses, password)};
    case Rewrite::PlainNewNode:
        return {reference::plainListWithNewNode(list, addresses.front(), password),
                kw::plainListWithNewNode(list, addresses.front(), password)};
    case Rewrite::BlockChange:
        return {reference::blockListWithEntries(list, addresses, password, true),
                kw::blockListWithChange(list, addresses, password)};
    case Rewrite::BlockNewNode:
        return {reference::blockListWithEntry(list, addresses.front(), password, false),
                kw::blockListWithNewNode(list, addresses.front(), password)};
    }
    return {};
}

std::string shown(const reference::Addresses& addresses) {
    std::string text;
    for (const kw::ShortText& address : addresses)
        text += "'" + address.str() + "' ";
    return text;
}

} // namespace

TEST(ListRewriteDifferential, RandomListsGiveTheReferenceBytesInEveryRewrite) {
    std::mt19937 random(20261224);
    for (int round = 0; round < 20000; ++round) {
        // Mostly short lists, where the pieces meet in every order; some long.
        const std::size_t length = round % 50 == 0 ? 2000 : random() % 40;
        std::vector<std::uint8_t> picks(length);
        for (std::uint8_t& pick : picks)
            pick = static_cast<std::uint8_t>(random());
        const std::string list = reference::listFromPieces(picks.data(), picks.size());
        // One sender, or the sender with the addresses that change with it.
        const reference::Addresses addresses =
            reference::addressesFromPick(static_cast<std::uint8_t>(random()));
        const kw::ShortText password(round % 2 == 0 ? "newpw" : "PW2");
        for (const Rewrite rewrite : {Rewrite::PlainChange, Rewrite::PlainNewNode,
                                      Rewrite::BlockChange, Rewrite::BlockNewNode}) {
            const Rewritten result = rewritten(rewrite, list, addresses, password);
            ASSERT_EQ(result.actual, result.expected)
                << "round " << round << ", rewrite " << static_cast<int>(rewrite) << ", addresses "
                << shown(addresses) << ", list:\n"
                << list;
        }
    }
}

TEST(ListRewriteDifferential, AListOfThousandsOfEntriesGivesTheReferenceBytes) {
    std::string plain = "; links\r\n";
    std::string block = "domain fidonet /var/spool/ftn 2\ndefine security\n";
    for (int node = 0; node < 5000; ++node) {
        const std::string address = "1:2/" + std::to_string(node) + ".0";
        plain += address + "                PW" + std::to_string(node) + "\r\n";
        block += " Password " + address + " PW" + std::to_string(node) + "\n";
    }
    plain += "1:2/3.0 again\r\n";
    block += " password 1:2/3.0 again\nEnd\n Password 1:2/3.0 after\n";
    const std::vector<reference::Addresses> changes = {
        {"1:2/3.0"},
        {"1:2/4999.0"},
        {"1:2/5000.0"},
        {"1:2/30.0"},
        {"1:2/4999.0", "1:2/3.0", "1:2/2500.0"},
        {"1:2/30.0", "1:2/5000.0"},
    };
    for (const reference::Addresses& addresses : changes) {
        for (const Rewrite rewrite : {Rewrite::PlainChange, Rewrite::PlainNewNode,
                                      Rewrite::BlockChange, Rewrite::BlockNewNode}) {
            const std::string& list = rewrite == Rewrite::PlainChange ? plain : block;
            const Rewritten result = rewritten(rewrite, list, addresses, "new");
            ASSERT_EQ(result.actual, result.expected) << shown(addresses);
        }
    }
}

// A line is judged by its first 255 characters: the sender's entry with
// the 255th character before, inside and after its address and password.
TEST(ListRewriteDifferential, EntriesAroundThe255thCharacterGiveTheReferenceBytes) {
    const reference::Addresses addresses = {"1:2/3.0"};
    for (std::size_t blanks = 225; blanks <= 256; ++blanks) {
        const std::string lead(blanks, blanks % 2 == 0 ? ' ' : '\t');
        const std::string plain = "a b\n" + lead + "1:2/3.0 pw\n" + lead + ";x y\n";
        const std::string block = "Define Security\n" + lead + "Password 1:2/3.0 pw\n" + lead +
                                  "End x\n Password 1:2/3.0 z\nEnd\n";
        for (const Rewrite rewrite : {Rewrite::PlainChange, Rewrite::PlainNewNode,
                                      Rewrite::BlockChange, Rewrite::BlockNewNode}) {
            const bool isPlain =
                rewrite == Rewrite::PlainChange || rewrite == Rewrite::PlainNewNode;
            const Rewritten result = rewritten(rewrite, isPlain ? plain : block, addresses, "new");
            ASSERT_EQ(result.actual, result.expected)
                << blanks << " blanks, rewrite " << static_cast<int>(rewrite);
        }
    }
}
