// SPDX-License-Identifier: MIT
#include "list_texts.h"
#include "security/list_layouts.h"

#include <gtest/gtest.h>

#include <string>

using kwtest::crlf;
using kwtest::EntryList;

namespace {

// One list and what loading it must give. The entries are expected in file order, and linesRead
// also counts comment lines, so it can be larger than the number of entries.
struct PlainCase {
    const char* name;
    std::string listBytes;
    EntryList entries;
    std::size_t linesRead;
};

} // namespace

TEST(PlainLoading, ListFilesGiveTheirEntriesAndLineCounts) {
    // Two rows need counting. In the cut to 20, "12345:12345/1234.123456" keeps
    // "12345:12345/1234.123" and the password stops at T. In the last row 250 blanks leave room
    // for five characters within the first 255, "1:2/3"; trimmed, that holds no space, so it
    // becomes the password of an entry with an empty address. The 0x1A literal is split in two
    // because the digit 1 behind \x1A would otherwise be read as part of the escape.
    const PlainCase cases[] = {
        {"empty file", "", {}, 0},
        {"comments with leading blanks",
         crlf({"; links of the node", "   ;1:2/3.0 old", "\t; tab first"}),
         {},
         3},
        {"one entry", crlf({"1:2/3.0 secret"}), {{"1:2/3.0", "SECRET"}}, 1},
        {"padded entry as the robot writes it",
         crlf({"1:2/3.0              SECRET"}),
         {{"1:2/3.0", "SECRET"}},
         1},
        {"line without a space: empty address, whole line as password",
         crlf({"1:2/3.0"}),
         {{"", "1:2/3.0"}},
         1},
        {"a tab does not separate address and password",
         crlf({"1:2/3.0\tsecret"}),
         {{"", "1:2/3.0\tSECRET"}},
         1},
        {"several spaces, a password of several words, trailing blanks",
         crlf({"  1:2/3.0     two  words here \t"}),
         {{"1:2/3.0", "TWO  WORDS HERE"}},
         1},
        {"lower-case address stays, password is upper-cased",
         crlf({"1:2/3.0@fidonet MixedCase"}),
         {{"1:2/3.0@fidonet", "MIXEDCASE"}},
         1},
        {"an empty line is an entry",
         crlf({"1:2/3.0 a", "", "1:2/4.0 b"}),
         {{"1:2/3.0", "A"}, {"", ""}, {"1:2/4.0", "B"}},
         3},
        {"duplicates are both loaded",
         crlf({"1:2/3.0 first", "1:2/3.0 second"}),
         {{"1:2/3.0", "FIRST"}, {"1:2/3.0", "SECOND"}},
         2},
        {"address and password cut to 20",
         crlf({"12345:12345/1234.123456 abcdefghijklmnopqrstuvwxyz"}),
         {{"12345:12345/1234.123", "ABCDEFGHIJKLMNOPQRST"}},
         1},
        {"a last line without line end",
         "1:2/3.0 a\r\n1:2/4.0 b",
         {{"1:2/3.0", "A"}, {"1:2/4.0", "B"}},
         2},
        {"LF line ends", "1:2/3.0 a\n1:2/4.0 b\n", {{"1:2/3.0", "A"}, {"1:2/4.0", "B"}}, 2},
        {"CR line ends", "1:2/3.0 a\r1:2/4.0 b\r", {{"1:2/3.0", "A"}, {"1:2/4.0", "B"}}, 2},
        {"mixed line ends",
         "1:2/3.0 a\r\n1:2/4.0 b\n1:2/5.0 c\r1:2/6.0 d",
         {{"1:2/3.0", "A"}, {"1:2/4.0", "B"}, {"1:2/5.0", "C"}, {"1:2/6.0", "D"}},
         4},
        {"0x1A ends the text",
         "1:2/3.0 a\r\n\x1A"
         "1:2/4.0 b\r\n",
         {{"1:2/3.0", "A"}},
         1},
        {"a line is judged by its first 255 characters",
         crlf({std::string(250, ' ') + "1:2/3.0 pw", "1:2/4.0 b"}),
         {{"", "1:2/3"}, {"1:2/4.0", "B"}},
         2},
    };
    for (const PlainCase& c : cases) {
        // A new table for each case, so that entries of an earlier list cannot appear in the
        // comparison.
        kw::SecurityTable table;
        // Both checks let the loop go on after a mismatch, and the case name tells which list
        // failed.
        EXPECT_EQ(kw::loadPlainEntries(c.listBytes, table), c.linesRead) << c.name;
        EXPECT_EQ(kwtest::entriesOf(table), c.entries) << c.name;
    }
}
