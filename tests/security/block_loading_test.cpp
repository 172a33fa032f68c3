// SPDX-License-Identifier: MIT
#include "list_texts.h"
#include "security/list_layouts.h"

#include <gtest/gtest.h>

#include <string>

using kwtest::crlf;
using kwtest::EntryList;

namespace {

// Loads small password lists in the sectioned layout and compares the resulting entries with the
// expected ones. Each case goes through loadBlockEntries into a table, which entriesOf turns into
// a comparable list. The cases fix where a section opens and closes, how a PASSWORD line is split,
// and what ends a line or the text.
struct BlockCase {
    const char* name;
    // Raw bytes, because line ends matter: crlf() builds most texts, while the cases for LF, CR
    // and 0x1A spell theirs out.
    std::string listBytes;
    EntryList entries;
};

} // namespace

// A line opens the section if, after leading blanks, its first 15 characters are DEFINE SECURITY
// in either case. Only END alone, blanks aside, closes it: " end " does, "End of links" does not.
TEST(BlockLoading, ListFilesGiveTheEntriesOfTheFirstSection) {
    // Single spaces separate the words. In "Password  1:2/3.0 pw" the second space ends an empty
    // address, 1:2/3.0 becomes the password and pw is ignored. The cut keeps 20 characters:
    // 12345:12345/1234.123456 has 23 and loses 456.
    const BlockCase cases[] = {
        {"empty file", "", {}},
        {"no opening line", crlf({"Password 1:2/3.0 pw", "End"}), {}},
        {"one section",
         crlf({"Define Security", " Password 1:2/3.0 secret", "End"}),
         {{"1:2/3.0", "SECRET"}}},
        {"opening line in lower case with blanks and more text",
         crlf({"   define security of the mailer  ", "\tpassword 1:2/3.0 pw", "end"}),
         {{"1:2/3.0", "PW"}}},
        {"more text right after the 15th character still opens",
         crlf({"DEFINE SECURITYLIST", "PASSWORD 1:2/3.0 PW", "END"}),
         {{"1:2/3.0", "PW"}}},
        {"PASSWORD lines before and after the section are not loaded",
         crlf({"Password 1:2/1.0 before", "Define Security", "Password 1:2/3.0 inside", "End",
               "Password 1:2/9.0 after"}),
         {{"1:2/3.0", "INSIDE"}}},
        {"END followed by text and ENDING do not close while loading",
         crlf({"Define Security", "Password 1:2/3.0 a", "End of links", "Password 1:2/4.0 b",
               "ENDING", "Password 1:2/5.0 c", " end ", "Password 1:2/6.0 d"}),
         {{"1:2/3.0", "A"}, {"1:2/4.0", "B"}, {"1:2/5.0", "C"}}},
        {"a second section is not read",
         crlf({"Define Security", "Password 1:2/3.0 a", "End", "Define Security",
               "Password 1:2/4.0 b", "End"}),
         {{"1:2/3.0", "A"}}},
        {"two spaces after PASSWORD give an empty address",
         crlf({"Define Security", "Password  1:2/3.0 pw", "End"}),
         {{"", "1:2/3.0"}}},
        {"two spaces between address and password give an empty password",
         crlf({"Define Security", "Password 1:2/3.0  pw", "End"}),
         {{"1:2/3.0", ""}}},
        {"a third word is ignored",
         crlf({"Define Security", "Password 1:2/3.0 pw comment here", "End"}),
         {{"1:2/3.0", "PW"}}},
        {"an address without password gives an empty entry",
         crlf({"Define Security", "Password 1:2/3.0", "End"}),
         {{"", ""}}},
        {"PASSWORD alone and PASSWORD with a tab are no entries",
         crlf({"Define Security", "Password", "Password\t1:2/3.0 pw", "End"}),
         {}},
        {"addresses are upper-cased",
         crlf({"Define Security", "Password 1:2/3.0@fidonet pw", "End"}),
         {{"1:2/3.0@FIDONET", "PW"}}},
        {"no closing line: entries up to the end of the file",
         crlf({"Define Security", "Password 1:2/3.0 a", "; a comment", "Password 1:2/4.0 b"}),
         {{"1:2/3.0", "A"}, {"1:2/4.0", "B"}}},
        {"duplicates are both loaded",
         crlf({"Define Security", "Password 1:2/3.0 a", "Password 1:2/3.0 b", "End"}),
         {{"1:2/3.0", "A"}, {"1:2/3.0", "B"}}},
        {"address and password cut to 20",
         crlf({"Define Security", "Password 12345:12345/1234.123456 abcdefghijklmnopqrstuvwxyz",
               "End"}),
         {{"12345:12345/1234.123", "ABCDEFGHIJKLMNOPQRST"}}},
        {"LF line ends",
         "Define Security\nPassword 1:2/3.0 a\nEnd\nPassword 1:2/4.0 b\n",
         {{"1:2/3.0", "A"}}},
        {"CR line ends",
         "Define Security\rPassword 1:2/3.0 a\rEnd\rPassword 1:2/4.0 b\r",
         {{"1:2/3.0", "A"}}},
        {"0x1A ends the text",
         "Define Security\r\nPassword 1:2/3.0 a\r\n\x1APassword 1:2/4.0 b\r\n",
         {{"1:2/3.0", "A"}}},
    };
    for (const BlockCase& c : cases) {
        // A new table for each case, so entries of one cannot turn up in the next.
        kw::SecurityTable table;
        kw::loadBlockEntries(c.listBytes, table);
        // Does not stop the loop, so one run shows all failing cases by name.
        EXPECT_EQ(kwtest::entriesOf(table), c.entries) << c.name;
    }
}
