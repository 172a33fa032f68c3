// SPDX-License-Identifier: MIT
#include "list_texts.h"
#include "security/list_lines.h"
#include "security/list_rewrites.h"

#include <gtest/gtest.h>

#include <string>

using kwtest::crlf;
using kwtest::lf;

namespace {

using kwtest::RewriteCase;
using kwtest::sender;

// Checks the rewriting of a mailer configuration's Define Security section, from whole text to
// whole text. One function drops the sender's entries before it writes the new one, the other only
// adds. The tables give a file before and after and compare every byte, so line ends and whatever
// follows a 0x1A count as much as the entries do. The expected texts spell the new entry with this
// literal instead of calling blockEntryLine, which keeps them independent of the function that
// formats it.
const std::string newLine = " Password 1:2/3.0 NEWPW"; // blockEntryLine(sender, "newpw")

} // namespace

// Ties the literal to the formatter. If the entry format changes, this test fails beside the
// tables and shows that their expected texts are out of date, not that the rewriting broke.
TEST(BlockRewrite, EntryLineUsedByTheseTablesIsTheBlockEntryLine) {
    EXPECT_EQ(kw::blockEntryLine(sender, "newpw"), newLine);
}

// The section runs from the first opening line to the first line beginning with END in either
// case. Inside it the sender's entries go and all other lines are copied; then the new entry and a
// plain "End" take the place of the closing line, so "END of links" becomes "End". A missing
// closing line is supplied at the end of the text, and a missing section is appended whole. Later
// sections are copied untouched.
TEST(BlockRewrite, ChangeDropsEveryEntryOfTheSenderInTheSectionAndWritesTheNewOneAtTheClosingLine) {
    // 307 characters or more of line would be cut if the rewrite copied the part of a line it
    // judges, which stops at 255, instead of the line itself.
    const std::string longLine = "Comment " + std::string(300, 'c');
    // Written lines take their line end from the first line of the file, while kept lines keep
    // their own. So "; top\r\n" gives CRLF although the opening line ends in LF, and "; top\n"
    // gives LF although the section uses CRLF. A first line ended by a lone CR gives CRLF, and a
    // text with no line end at all gives LF. A 0x1A ends the text: an "End" behind it closes
    // nothing, so the section is closed in front of it.
    const RewriteCase cases[] = {
        {"lines outside the section and a second section stay unchanged",
         crlf({"; mailer configuration", "Password 1:2/3.0 outside", "END", "Define Security",
               " Password 1:2/4.0 other", " Password 1:2/3.0 old", " ; a comment",
               " Password 1:2/5.0 five", "End", "Password 1:2/3.0 after", "Define Security",
               " Password 1:2/3.0 second", "End", "Other stuff"}),
         crlf({"; mailer configuration", "Password 1:2/3.0 outside", "END", "Define Security",
               " Password 1:2/4.0 other", " ; a comment", " Password 1:2/5.0 five", newLine, "End",
               "Password 1:2/3.0 after", "Define Security", " Password 1:2/3.0 second", "End",
               "Other stuff"})},
        {"every entry line of the sender inside the section is dropped",
         crlf({"Define Security", "Password 1:2/3.0 first", "Password 1:2/4.0 b",
               "  password 1:2/3.0 second", "; note", "PASSWORD 1:2/3.0 third", "End"}),
         crlf({"Define Security", "Password 1:2/4.0 b", "; note", newLine, "End"})},
        {"entry lines of the sender after the closing line stay",
         crlf({"Password 1:2/3.0 before", "Define Security", "Password 1:2/3.0 first", "End",
               "Password 1:2/3.0 after"}),
         crlf({"Password 1:2/3.0 before", "Define Security", newLine, "End",
               "Password 1:2/3.0 after"})},
        {"closing line END", crlf({"Define Security", "Password 1:2/3.0 old", "END"}),
         crlf({"Define Security", newLine, "End"})},
        {"closing line in lower case", crlf({"Define Security", "Password 1:2/3.0 old", "  end"}),
         crlf({"Define Security", newLine, "End"})},
        {"END with more text closes for the rewrite; what follows is copied",
         crlf({"Define Security", "Password 1:2/4.0 b", "END of links", "Password 1:2/3.0 old",
               "End"}),
         crlf({"Define Security", "Password 1:2/4.0 b", newLine, "End", "Password 1:2/3.0 old",
               "End"})},
        {"ENDING closes for the rewrite",
         crlf({"Define Security", "Password 1:2/3.0 old", "ENDING", "Password 1:2/4.0 b"}),
         crlf({"Define Security", newLine, "End", "Password 1:2/4.0 b"})},
        {"without an entry for the sender the whole section is copied",
         crlf({"Define Security", " Password 1:2/4.0 b", " ; note", "End", "rest"}),
         crlf({"Define Security", " Password 1:2/4.0 b", " ; note", newLine, "End", "rest"})},
        {"opening line in lower case with blanks and more text",
         crlf({"  define security   of the mailer", "password 1:2/3.0 old", "end"}),
         crlf({"  define security   of the mailer", newLine, "End"})},
        {"a lower-case entry line is compared upper-cased, as loaded",
         crlf({"Define Security", " password 1:2/3.0 old", "End"}),
         crlf({"Define Security", newLine, "End"})},
        {"entry lines with an empty address never match",
         crlf({"Define Security", "Password  1:2/3.0 x", "Password 1:2/3.0", "Password\t1:2/3.0 x",
               "End"}),
         crlf({"Define Security", "Password  1:2/3.0 x", "Password 1:2/3.0", "Password\t1:2/3.0 x",
               newLine, "End"})},
        {"only an exactly equal address is dropped",
         crlf({"Define Security", "Password 1:2/3 a", "Password 1:2/3.01 b", "Password 1:2/3.0 c d",
               "End"}),
         crlf({"Define Security", "Password 1:2/3 a", "Password 1:2/3.01 b", newLine, "End"})},
        {"a 300-character line inside and outside is copied whole",
         crlf({longLine, "Define Security", longLine, "Password 1:2/3.0 old", "End", longLine}),
         crlf({longLine, "Define Security", longLine, newLine, "End", longLine})},
        {"section without a closing line: entry and End at the end of the file",
         crlf({"Define Security", "Password 1:2/3.0 old", "Password 1:2/4.0 b"}),
         crlf({"Define Security", "Password 1:2/4.0 b", newLine, "End"})},
        {"section without a closing line nor a final line end",
         "Define Security\r\nPassword 1:2/4.0 b",
         crlf({"Define Security", "Password 1:2/4.0 b", newLine, "End"})},
        {"no opening line: the section is appended",
         crlf({"; other program", "Password 1:2/3.0 outside", "End"}),
         crlf({"; other program", "Password 1:2/3.0 outside", "End", "Define Security", newLine,
               "End"})},
        {"no opening line nor a final line end: LF", "; other program",
         lf({"; other program", "Define Security", newLine, "End"})},
        {"no opening line, a lone CR ends the only line", "; other program\r",
         "; other program\r" + crlf({"Define Security", newLine, "End"})},
        {"empty file: LF", "", lf({"Define Security", newLine, "End"})},
        {"closing line without line end", "Define Security\r\nPassword 1:2/3.0 old\r\nEnd",
         crlf({"Define Security", newLine, "End"})},
        {"LF line ends",
         lf({"Define Security", "Password 1:2/3.0 old", "Password 1:2/4.0 b", "End", "after"}),
         lf({"Define Security", "Password 1:2/4.0 b", newLine, "End", "after"})},
        {"mixed line ends: every kept line keeps its own",
         "; top\r\nDefine Security\nPassword 1:2/4.0 b\rPassword 1:2/3.0 old\r\nEnd\nafter\r",
         "; top\r\nDefine Security\nPassword 1:2/4.0 b\r" + newLine + "\r\nEnd\r\nafter\r"},
        {"first line with LF alone: written lines end with LF",
         "; top\nDefine Security\r\nPassword 1:2/3.0 old\r\nEnd\r\nafter\r\n",
         "; top\nDefine Security\r\n" + newLine + "\nEnd\nafter\r\n"},
        {"0x1A ends the text; it and every byte behind it stay",
         "Define Security\r\nPassword 1:2/3.0 old\r\nEnd\r\n\x1A"
         "junk",
         crlf({"Define Security", newLine, "End"}) + "\x1Ajunk"},
        {"a 0x1A inside the section: the entry closes the text, the other lines stay behind it",
         "; top\r\nDefine Security\r\nPassword 1:2/3.0 old\r\n\x1APassword 1:2/4.0 b\r\nEnd\r\n"
         "other program\r\n",
         crlf({"; top", "Define Security", newLine, "End"}) +
             "\x1APassword 1:2/4.0 b\r\nEnd\r\nother program\r\n"},
    };
    // EXPECT instead of ASSERT lets the remaining rows run after a mismatch, and the row's name
    // tells which one failed.
    for (const RewriteCase& c : cases)
        EXPECT_EQ(kw::blockListWithChange(c.before, sender, "newpw"), c.after) << c.name;
}

// The password is the rest of the line, so a blank inside it is written as it stands, and its
// length has no limit here: 26 letters come out as 26.
TEST(BlockRewrite, NewPasswordIsWrittenUpperCasedAndWhole) {
    const std::string before = crlf({"Define Security", "Password 1:2/3.0 old", "End"});
    EXPECT_EQ(kw::blockListWithChange(before, sender, "new pw"),
              crlf({"Define Security", " Password 1:2/3.0 NEW PW", "End"}));
    EXPECT_EQ(kw::blockListWithChange(before, sender, "abcdefghijklmnopqrstuvwxyz"),
              crlf({"Define Security", " Password 1:2/3.0 ABCDEFGHIJKLMNOPQRSTUVWXYZ", "End"}));
}

// The comparison upper-cases only the entry line, never the sender. The caller must therefore pass
// the address in the form the loader gave it; another letter case leaves the old entry in place
// and adds a second one. The written line keeps the sender's own spelling.
TEST(BlockRewrite, SenderAddressIsWrittenInItsOwnCaseAndComparedExactlyWithTheLoadedAddress) {
    const std::string before = crlf({"Define Security", "Password 1:2/3.0@fidonet old", "End"});
    // The loader reads the address as 1:2/3.0@FIDONET: that sender's entry is dropped.
    EXPECT_EQ(kw::blockListWithChange(before, "1:2/3.0@FIDONET", "x"),
              crlf({"Define Security", " Password 1:2/3.0@FIDONET X", "End"}));
    // A lower-case sender never found that entry, so nothing is dropped.
    EXPECT_EQ(kw::blockListWithChange(before, "1:2/3.0@fidonet", "x"),
              crlf({"Define Security", "Password 1:2/3.0@fidonet old",
                    " Password 1:2/3.0@fidonet X", "End"}));
}

// Adding does not look for an existing entry: in the first row the sender already has one with the
// password "old", and the result holds both. A caller that wants a single entry has to use the
// change function instead. Closing lines, line ends and 0x1A follow the same rules as for a
// change.
TEST(BlockRewrite, NewNodeWritesTheEntryAtTheClosingLineAndDropsNothing) {
    // The first row has two sections, and only the first gets the entry. In the last row the text
    // ends at the first 0x1A; the second one is just another byte of the tail, which is copied
    // without regard to its length or content.
    const RewriteCase cases[] = {
        {"ordinary section",
         crlf({"; top", "Define Security", " Password 1:2/3.0 old", " Password 1:2/4.0 b", "end",
               "Define Security", "Password 1:2/5.0 c", "End"}),
         crlf({"; top", "Define Security", " Password 1:2/3.0 old", " Password 1:2/4.0 b", newLine,
               "End", "Define Security", "Password 1:2/5.0 c", "End"})},
        {"END with more text closes", crlf({"Define Security", "End of it", "Password 1:2/4.0 b"}),
         crlf({"Define Security", newLine, "End", "Password 1:2/4.0 b"})},
        {"no closing line", crlf({"Define Security", "Password 1:2/4.0 b"}),
         crlf({"Define Security", "Password 1:2/4.0 b", newLine, "End"})},
        {"no opening line", crlf({"Password 1:2/4.0 b"}),
         crlf({"Password 1:2/4.0 b", "Define Security", newLine, "End"})},
        {"empty file: LF", "", lf({"Define Security", newLine, "End"})},
        {"LF line ends", lf({"Define Security", "End", "x"}),
         lf({"Define Security", newLine, "End", "x"})},
        {"the bytes from a 0x1A on stay",
         "Define Security\r\nEnd\r\n\x1A" + std::string(300, 'z') + "\x1A",
         crlf({"Define Security", newLine, "End"}) + "\x1A" + std::string(300, 'z') + "\x1A"},
    };
    for (const RewriteCase& c : cases)
        EXPECT_EQ(kw::blockListWithNewNode(c.before, sender, "newpw"), c.after) << c.name;
}
