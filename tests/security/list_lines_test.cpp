// SPDX-License-Identifier: MIT
#include "security/list_lines.h"

#include <gtest/gtest.h>

#include <string>

// Pins down the rules for single lines on which loading and rewriting both rest: how an entry is
// written in the Plain and the Block form, and which lines count as a sender's entry, an opening
// or a closing. The judging functions are given the view that judgedLineView makes of a line, not
// the raw text. Writing upper-cases the password but leaves the address as it is.
TEST(EntryLines, PlainLinePadsTheAddressTo21AndUpperCasesThePassword) {
    struct Case {
        std::string address, password, line;
    };
    // The address fills 21 columns, with at least one blank after it: 7 characters get 14 blanks,
    // 20 get one, and 21 or more get one although the column is already full. Without that blank
    // the password would run into the address. Upper-casing also covers bytes above 0x7F, as 0x84
    // becoming 0x8E shows.
    const Case cases[] = {
        {"1:2/3.0", "secret", "1:2/3.0" + std::string(14, ' ') + "SECRET"},
        {"1:2/3.0", "", "1:2/3.0" + std::string(14, ' ')},
        {"", "pw", std::string(21, ' ') + "PW"},
        {"12345:12345/1234.123", "pw", "12345:12345/1234.123 PW"},       // 20: one space
        {"12345:12345/1234.1234", "pw", "12345:12345/1234.1234 PW"},     // 21: one space
        {"12345:12345/12345.12345", "pw", "12345:12345/12345.12345 PW"}, // 23: one space
        {"1:2/3.0", "two words", "1:2/3.0" + std::string(14, ' ') + "TWO WORDS"},
        {"1:2/3.0", "\x84x\xa4", "1:2/3.0" + std::string(14, ' ') + "\x8EX\xA5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kw::plainEntryLine(c.address, c.password), c.line) << c.address;
}

TEST(EntryLines, PlainLineWritesAPasswordLongerThan20Whole) {
    EXPECT_EQ(kw::plainEntryLine("1:2/3.0", "abcdefghijklmnopqrstuvwxyz"),
              "1:2/3.0" + std::string(14, ' ') + "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

// The Block form has no columns: one blank stands before the keyword and one on each side of the
// address. The blank after the address is written even when the password is empty.
TEST(EntryLines, BlockLineIsPasswordAddressAndUpperCasedPassword) {
    EXPECT_EQ(kw::blockEntryLine("1:2/3.0", "secret"), " Password 1:2/3.0 SECRET");
    EXPECT_EQ(kw::blockEntryLine("1:2/3.0@fidonet", "a b"), " Password 1:2/3.0@fidonet A B");
    EXPECT_EQ(kw::blockEntryLine("1:2/3.0", "abcdefghijklmnopqrstuvwxyz"),
              " Password 1:2/3.0 ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(kw::blockEntryLine("1:2/3.0", ""), " Password 1:2/3.0 ");
}

TEST(EntryLines, TheSendersLinesAreThoseWhoseAddressIsItsAddressText) {
    // Lines as read (judged here); the sender is 1:2/3.0 or, for the rows
    // with letters, 1:2/3.0@FIDONET.
    struct Case {
        std::string line;
        bool plainEntry, blockEntry;
    };
    // An address ends at a blank and must match in full, so 1:2/33.0 is not 1:2/3.0. With 250
    // blanks in front, the 255 characters judged end after "1:2/3", and the address is incomplete.
    const Case cases[] = {
        {"1:2/3.0 pw", true, false},
        {"  1:2/3.0\tpw x \t", false, false}, // a tab is no separator inside
        {"\t1:2/3.0   pw", true, false},
        {";1:2/3.0 pw", false, false},
        {"1:2/3.0", false, false},
        {"1:2/33.0 pw", false, false},
        {" Password 1:2/3.0 pw", false, true},
        {"password 1:2/3.0 pw extra", false, true},
        {"PASSWORD 1:2/3.0", false, false},     // no space after the address
        {"PASSWORD  1:2/3.0 pw", false, false}, // two spaces after PASSWORD
        {"PASSWORD\t1:2/3.0 pw", false, false},
        {"Password 1:2/3.0@fidonet pw", false, true},
        {"1:2/3.0@FIDONET pw", true, false},
        {"1:2/3.0@fidonet pw", false, false},                 // Plain keeps the letter case
        {std::string(250, ' ') + "1:2/3.0 pw", false, false}, // beyond 255
    };
    for (const Case& c : cases) {
        const std::string_view judged = kw::judgedLineView(c.line);
        const bool hasLetters = c.line.find("@") != std::string::npos;
        const std::string sender = hasLetters ? "1:2/3.0@FIDONET" : "1:2/3.0";
        EXPECT_EQ(kw::isPlainEntryOf(judged, sender), c.plainEntry) << c.line;
        EXPECT_EQ(kw::isBlockEntryOf(judged, sender), c.blockEntry) << c.line;
    }
    // An empty sender matches nothing, even where the address read from the line is empty too.
    EXPECT_FALSE(kw::isPlainEntryOf(kw::judgedLineView(" pw"), ""));
    EXPECT_FALSE(kw::isBlockEntryOf(kw::judgedLineView("PASSWORD  pw"), ""));
    // A Block address in lower case is never the text of a sender the
    // loader found, since the loader reads it upper-cased.
    EXPECT_FALSE(
        kw::isBlockEntryOf(kw::judgedLineView("PASSWORD 1:2/3.0@fidonet pw"), "1:2/3.0@fidonet"));
}

// The two closing rules differ on purpose of the tables: for "End of section" the loader reads on
// while a rewrite stops, so one predicate cannot replace the other.
TEST(EntryLines, TheLoaderClosesOnlyAtEndAloneTheRewritesAtAnyLineBeginningWithIt) {
    struct Case {
        std::string line;
        bool loaderCloses, rewriteCloses;
    };
    const Case cases[] = {
        {"END", true, true},      {"  end\t", true, true}, {"End of section", false, true},
        {"Endless", false, true}, {"EN", false, false},    {"; End", false, false},
        {"\x88nd", true, true}, // the system's upper case reads 0x88 as E
    };
    for (const Case& c : cases) {
        const std::string_view judged = kw::judgedLineView(c.line);
        EXPECT_EQ(kw::isLoaderClosingLine(judged), c.loaderCloses) << c.line;
        EXPECT_EQ(kw::isRewriteClosingLine(judged), c.rewriteCloses) << c.line;
    }
    // The opening is matched by its beginning, so text may follow directly, but exactly one blank
    // must separate the two words.
    EXPECT_TRUE(kw::isOpeningLine(kw::judgedLineView(" define securityX")));
    EXPECT_FALSE(kw::isOpeningLine(kw::judgedLineView("Define  Security")));
}

TEST(EntryLines, AWrittenLineAlwaysStartsOnALineOfItsOwn) {
    struct Case {
        std::string before, after;
    };
    // A line end is added first only when the text is not empty and ends in neither LF nor CR.
    const Case cases[] = {
        {"", "new\n"},
        {"a\n", "a\nnew\n"},
        {"a\r", "a\rnew\n"},
        {"a", "a\nnew\n"},
    };
    for (const Case& c : cases) {
        std::string out = c.before;
        kw::appendWrittenLine(out, "new", "\n");
        EXPECT_EQ(out, c.after) << c.before;
    }
}
