// SPDX-License-Identifier: MIT
#include "list_texts.h"
#include "security/security_table.h"

#include <gtest/gtest.h>

using kwtest::EntryList;

// A miss is an empty optional and not an index, since index 0 would be a valid entry.
TEST(SecurityTable, EmptyTableFindsNothing) {
    const kw::SecurityTable table;
    EXPECT_FALSE(kw::findSecurityEntry(table, "1:2/3.0").has_value());
}

// Duplicates are all stored, and a search gives the lowest index among them, so the SECOND entry
// is kept but not found.
TEST(SecurityTable, FindsTheFirstOfDuplicatesAndComparesExactly) {
    kw::SecurityTable table;
    kw::appendSecurityEntry(table, "1:2/3.0", "FIRST");
    kw::appendSecurityEntry(table, "1:2/4.0@fidonet", "OTHER");
    kw::appendSecurityEntry(table, "1:2/3.0", "SECOND");

    // The results are positions in the order of appending: the first duplicate is at 0 and the
    // other address at 1.
    EXPECT_EQ(kw::findSecurityEntry(table, "1:2/3.0"), std::optional<std::size_t>(0));
    EXPECT_EQ(kw::findSecurityEntry(table, "1:2/4.0@fidonet"), std::optional<std::size_t>(1));
    // Letter case, a missing point part and a longer text all differ.
    EXPECT_FALSE(kw::findSecurityEntry(table, "1:2/4.0@FIDONET").has_value());
    // A shorter text that the stored address begins with is no match; neither is one with a blank
    // added, nor an empty one.
    EXPECT_FALSE(kw::findSecurityEntry(table, "1:2/3").has_value());
    EXPECT_FALSE(kw::findSecurityEntry(table, "1:2/3.0 ").has_value());
    EXPECT_FALSE(kw::findSecurityEntry(table, "").has_value());
}

TEST(SecurityTable, AppendCutsBothTextsTo20AndOnlyThe20CharactersFindTheEntry) {
    kw::SecurityTable table;
    // The address has 23 characters and the password 26; the table keeps 20 of each, so the
    // address loses its last three, "456".
    kw::appendSecurityEntry(table, "12345:12345/1234.123456", "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(kwtest::entriesOf(table),
              (EntryList{{"12345:12345/1234.123", "abcdefghijklmnopqrst"}}));
    EXPECT_EQ(kw::findSecurityEntry(table, "12345:12345/1234.123"), std::optional<std::size_t>(0));
    // The text searched for is not cut. The full address has 23 characters and so cannot equal the
    // 20 that were stored.
    EXPECT_FALSE(kw::findSecurityEntry(table, "12345:12345/1234.123456").has_value());
}

// The 300 entries go past what one byte can count: a one-byte count would wrap to 300 - 256 = 44.
TEST(SecurityTable, HoldsMoreThan255EntriesInOrder) {
    kw::SecurityTable table;
    for (int node = 0; node < 300; ++node)
        kw::appendSecurityEntry(table, "1:2/" + std::to_string(node) + ".0", "PW");
    ASSERT_EQ(table.entries.size(), 300u);
    EXPECT_EQ(kw::findSecurityEntry(table, "1:2/0.0"), std::optional<std::size_t>(0));
    // The last entry has to be found at its true index, not just stored.
    EXPECT_EQ(kw::findSecurityEntry(table, "1:2/299.0"), std::optional<std::size_t>(299));
}

TEST(SecurityTable, ClearingForgetsEveryEntryAndAReloadIsFoundAtItsNewPlace) {
    kw::SecurityTable table;
    kw::appendSecurityEntry(table, "1:2/3.0", "OLD");
    kw::appendSecurityEntry(table, "1:2/4.0", "OLD");
    // Clearing must also drop anything the table remembers about where addresses are, which the
    // searches below would show.
    kw::clearSecurityEntries(table);
    EXPECT_TRUE(table.entries.empty());
    EXPECT_FALSE(kw::findSecurityEntry(table, "1:2/3.0").has_value());

    kw::appendSecurityEntry(table, "1:2/4.0", "NEW");
    kw::appendSecurityEntry(table, "1:2/4.0", "LATER");
    // This address was at index 1 before the clearing and is now at 0; of its two new entries the
    // first one counts.
    EXPECT_EQ(kw::findSecurityEntry(table, "1:2/4.0"), std::optional<std::size_t>(0));
    EXPECT_FALSE(kw::findSecurityEntry(table, "1:2/3.0").has_value());
}

TEST(SecurityTable, AChangeGoesToTheFirstEntryAndAnUnlistedAddressGetsOneAtTheEnd) {
    kw::SecurityTable table;
    kw::appendSecurityEntry(table, "1:2/3.0", "FIRST");
    kw::appendSecurityEntry(table, "1:2/3.0", "SECOND");
    // The change goes to the entry that a search would find, so the second entry of the same
    // address keeps its password.
    kw::changeSecurityEntry(table, "1:2/3.0", "CHANGED");
    // For an address without an entry the change appends one, here at index 2 behind the two
    // duplicates.
    kw::changeSecurityEntry(table, "1:2/5.0", "ADDED");
    EXPECT_EQ(kwtest::entriesOf(table),
              (EntryList{{"1:2/3.0", "CHANGED"}, {"1:2/3.0", "SECOND"}, {"1:2/5.0", "ADDED"}}));
    EXPECT_EQ(kw::findSecurityEntry(table, "1:2/5.0"), std::optional<std::size_t>(2));
}

// The expected lists hold the sender first, even when it is not first in the table, and then the
// others in table order. Addresses are compared by the entry a search would find, and passwords
// without regard to letter case.
TEST(SecurityTable, AChangeTakesEveryOtherAddressHoldingTheSendersPasswordInListOrder) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> entries;
        const char* sender;
        std::vector<std::string> changed;
    };
    // In the third case 1:2/4.0 holds PW just in its second entry, so it does not share, and the
    // sender's own second entry does not list it again. The cases with "-", "!" and an empty
    // password show that equal values of these kinds do not join addresses.
    const std::vector<Case> cases = {
        {"alone", {{"1:2/3.0", "PW"}, {"1:2/4.0", "OTHER"}}, "1:2/3.0", {"1:2/3.0"}},
        {"the others in list order, in any letter case, the sender first",
         {{"1:2/9.0", "pw"}, {"1:2/3.0", "PW"}, {"1:2/4.0", "X"}, {"1:2/1.0", "Pw"}},
         "1:2/3.0",
         {"1:2/3.0", "1:2/9.0", "1:2/1.0"}},
        {"only the first entry of an address counts",
         {{"1:2/3.0", "PW"}, {"1:2/4.0", "OLD"}, {"1:2/4.0", "PW"}, {"1:2/3.0", "PW"}},
         "1:2/3.0",
         {"1:2/3.0"}},
        {"nothing that protects nothing is shared",
         {{"1:2/3.0", "-"}, {"1:2/4.0", "-"}, {"1:2/5.0", "!"}},
         "1:2/3.0",
         {"1:2/3.0"}},
        {"a refused sender shares nothing",
         {{"1:2/3.0", "!"}, {"1:2/4.0", "!"}},
         "1:2/3.0",
         {"1:2/3.0"}},
        {"an empty password is shared with no one",
         {{"1:2/3.0", ""}, {"1:2/4.0", ""}},
         "1:2/3.0",
         {"1:2/3.0"}},
        {"an unlisted sender changes alone", {{"1:2/4.0", "PW"}}, "1:2/3.0", {"1:2/3.0"}},
    };
    for (const Case& c : cases) {
        kw::SecurityTable table;
        // Appending leaves the letter case alone, so "pw", "PW" and "Pw" reach the comparison as
        // they are written.
        for (const auto& [address, password] : c.entries)
            kw::appendSecurityEntry(table, address, password);
        // The addresses are turned into plain strings in the order given, so the comparison checks
        // the order as well as the contents.
        std::vector<std::string> changed;
        for (const kw::ShortText& address : kw::addressesChangedWith(table, c.sender))
            changed.push_back(address.str());
        EXPECT_EQ(changed, c.changed) << c.name;
    }
}
