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

// The address is padded to 21 characters: seven of "1:2/3.0" and 14 blanks, then the password in
// upper case. It carries no line end, since each case expects its own.
const std::string newLine = "1:2/3.0              NEWPW"; // plainEntryLine(sender, "newpw")

} // namespace

// Ties the literal to the product's function. When the layout of the line changes, this test shows
// that the literal is out of date, not the rewrites compared with it.
TEST(PlainRewrite, EntryLineUsedByTheseTablesIsThePlainEntryLine) {
    EXPECT_EQ(kw::plainEntryLine(sender, "newpw"), newLine);
}

TEST(PlainRewrite, ChangeDropsEveryLineOfTheSenderAndAppendsTheNewLineAtTheEnd) {
    // Eight characters and 292 more make 300, past the 255 by which a line is judged. Here and in
    // the sender's long line the address lies within those 255, so the whole line is kept or
    // dropped by it.
    const std::string longLine = "1:2/9.0 " + std::string(292, 'x');
    const std::string longSenderLine = "1:2/3.0 " + std::string(292, 'y');
    // The 260 blanks push the address beyond the 255th character. The judged part is blank, so the
    // line belongs to nobody and is kept.
    const std::string blanksThenSender = std::string(260, ' ') + "1:2/3.0 old";
    // The written line end comes from the first line of the list as it was, even when that line is
    // dropped: a list holding just "1:2/3.0 old" with CR LF gives the new line with CR LF. Kept
    // lines are never converted. In the first mixed case the last line, "1:2/7.0 d", has no end,
    // so a CR LF is put behind it before the new line is added. "1:2/3.0" alone, or with a tab
    // behind it, has no space and therefore no address that could match.
    const RewriteCase cases[] = {
        {"every line of the sender, wherever it stands, trailing comments stay ahead",
         crlf({"; links", "1:2/3.0 old", "1:2/4.0 other", "   1:2/3.0    dup", "", "1:2/3.0 x y",
               "; the end"}),
         crlf({"; links", "1:2/4.0 other", "", "; the end", newLine})},
        {"a commented-out line of the sender is copied",
         crlf({";1:2/3.0 old", "; 1:2/3.0 older", "1:2/3.0 current"}),
         crlf({";1:2/3.0 old", "; 1:2/3.0 older", newLine})},
        {"only an exactly equal address is dropped",
         crlf({"1:2/3 a", "1:2/3.01 b", "1:2/3.0x c", "11:2/3.0 d", "1:2/3.0\told", "1:2/3.0"}),
         crlf({"1:2/3 a", "1:2/3.01 b", "1:2/3.0x c", "11:2/3.0 d", "1:2/3.0\told", "1:2/3.0",
               newLine})},
        {"a 300-character line is copied whole", crlf({longLine, "1:2/3.0 old"}),
         crlf({longLine, newLine})},
        {"a 300-character line of the sender is dropped", crlf({longSenderLine, "1:2/4.0 b"}),
         crlf({"1:2/4.0 b", newLine})},
        {"a line is judged by its first 255 characters only", crlf({blanksThenSender}),
         crlf({blanksThenSender, newLine})},
        {"empty list: LF", "", lf({newLine})},
        {"list of the sender's line only", crlf({"1:2/3.0 old"}), crlf({newLine})},
        {"only line without line end: LF before and after the new line", "1:2/4.0 other",
         lf({"1:2/4.0 other", newLine})},
        {"the sender's line is the last one, without line end", "1:2/4.0 a\r\n1:2/3.0 old",
         crlf({"1:2/4.0 a", newLine})},
        {"LF line ends", lf({"1:2/4.0 a", "1:2/3.0 old", "1:2/5.0 b"}),
         lf({"1:2/4.0 a", "1:2/5.0 b", newLine})},
        {"mixed line ends, first line CR LF: every kept line keeps its own",
         "1:2/4.0 a\r\n1:2/5.0 b\n1:2/3.0 old\r1:2/6.0 c\r1:2/7.0 d",
         "1:2/4.0 a\r\n1:2/5.0 b\n1:2/6.0 c\r1:2/7.0 d\r\n" + newLine + "\r\n"},
        {"mixed line ends, first line LF alone", "1:2/4.0 a\n1:2/5.0 b\r\n1:2/3.0 old\r\n",
         "1:2/4.0 a\n1:2/5.0 b\r\n" + newLine + "\n"},
        {"first line ends with CR alone", "1:2/4.0 a\r1:2/3.0 old\r",
         "1:2/4.0 a\r" + newLine + "\r\n"},
        {"0x1A ends the text; it and every byte behind it stay",
         "1:2/4.0 a\r\n1:2/3.0 old\r\n\x1A"
         "1:2/3.0 hidden\r\njunk",
         crlf({"1:2/4.0 a", newLine}) + "\x1A"
                                        "1:2/3.0 hidden\r\njunk"},
        {"single line without a final line end before the 0x1A: LF", "1:2/4.0 a\x1A\x1A",
         lf({"1:2/4.0 a", newLine}) + "\x1A\x1A"},
    };
    for (const RewriteCase& c : cases)
        EXPECT_EQ(kw::plainListWithChange(c.before, sender, "newpw"), c.after) << c.name;
}

// The rewrite does not cut the password, though the loader keeps 20 characters of it: all 26
// letters are written. In the last check "1:2/3.0@fidonet" is another address than "1:2/3.0", so
// the old line stays, and its 15 characters get six blanks to reach 21.
TEST(PlainRewrite, NewPasswordIsWrittenUpperCasedAndWhole) {
    const std::string before = crlf({"1:2/3.0 old"});
    EXPECT_EQ(kw::plainListWithChange(before, sender, "new pw"),
              crlf({"1:2/3.0              NEW PW"}));
    EXPECT_EQ(kw::plainListWithChange(before, sender, "abcdefghijklmnopqrstuvwxyz"),
              crlf({"1:2/3.0              ABCDEFGHIJKLMNOPQRSTUVWXYZ"}));
    EXPECT_EQ(kw::plainListWithChange(before, "1:2/3.0@fidonet", "x"),
              crlf({"1:2/3.0 old", "1:2/3.0@fidonet      X"}));
}

TEST(PlainRewrite, NewNodeAddsOneLineAtTheEndAndLeavesEveryOtherByte) {
    const std::string longLine = "1:2/9.0 " + std::string(292, 'x');
    // The first line with its CR LF takes 11 bytes, so the 0x1A is at offset 11 of 214. The last
    // 128 bytes start at offset 86, which leaves the mark outside them; substr(11) below is the
    // part from the mark on.
    const std::string earlyMark = "1:2/4.0 a\r\n\x1A" + std::string(200, 'z') + "\r\n";
    // Unlike a change, a new node cuts the list at the first 0x1A within its last 128 bytes and
    // loses what follows. A mark further ahead survives, with the new line put in front of it. The
    // last case has both: of its 217 bytes the last 128 start at offset 89, so the mark at 212 is
    // cut with "tail" while the one at 11 stays.
    const RewriteCase cases[] = {
        {"ordinary list", crlf({"; links", "1:2/4.0 a", "", "  1:2/5.0   b  "}),
         crlf({"; links", "1:2/4.0 a", "", "  1:2/5.0   b  ", newLine})},
        {"a line of the same address is not touched", crlf({"1:2/3.0 old"}),
         crlf({"1:2/3.0 old", newLine})},
        {"a 300-character line stays whole", crlf({longLine}), crlf({longLine, newLine})},
        {"empty list: LF", "", lf({newLine})},
        {"list without a final line end", "; links\r\n1:2/4.0 a",
         crlf({"; links", "1:2/4.0 a", newLine})},
        {"LF line ends", lf({"1:2/4.0 a", "1:2/5.0 b"}), lf({"1:2/4.0 a", "1:2/5.0 b", newLine})},
        {"LF line ends without a final one", "1:2/4.0 a\n1:2/5.0 b",
         lf({"1:2/4.0 a", "1:2/5.0 b", newLine})},
        {"mixed line ends stay as they were", "1:2/4.0 a\r\n1:2/5.0 b\n1:2/6.0 c\r",
         "1:2/4.0 a\r\n1:2/5.0 b\n1:2/6.0 c\r" + newLine + "\r\n"},
        {"cut before a 0x1A among the last 128 bytes", "1:2/4.0 a\r\n\x1A",
         crlf({"1:2/4.0 a", newLine})},
        {"cut before the first 0x1A of the last 128 bytes, bytes after it dropped",
         "1:2/4.0 a\r\n\x1Ajunk\x1Amore", crlf({"1:2/4.0 a", newLine})},
        {"cut at a 0x1A that leaves a single line without line end: LF", "1:2/4.0 a\x1A",
         lf({"1:2/4.0 a", newLine})},
        {"the new line goes before a 0x1A that lies before the last 128 bytes", earlyMark,
         crlf({"1:2/4.0 a", newLine}) + earlyMark.substr(11)},
        {"an early 0x1A stays, a later one among the last 128 bytes is cut",
         "1:2/4.0 a\r\n\x1A" + std::string(200, 'z') + "\x1Atail",
         crlf({"1:2/4.0 a", newLine}) + "\x1A" + std::string(200, 'z')},
    };
    for (const RewriteCase& c : cases)
        EXPECT_EQ(kw::plainListWithNewNode(c.before, sender, "newpw"), c.after) << c.name;
}

// Only the first line end counts: "a\nb\r\n" gives LF in spite of the later CR LF. A lone CR is
// answered with CR LF, and a text without any line end, empty or not, with LF.
TEST(PlainRewrite, WrittenLineEndFollowsTheFirstLine) {
    // CR LF only where the first line says so; binkd reads LF lists and
    // would take a CR as part of the password.
    const struct {
        std::string_view text;
        std::string_view lineEnd;
    } cases[] = {
        {"", "\n"},         {"no line end", "\n"}, {"a\r\nb\nc\n", "\r\n"},
        {"a\nb\r\n", "\n"}, {"a\rb\n", "\r\n"},    {"\r", "\r\n"},
        {"\n", "\n"},       {"\r\n", "\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kw::writtenLineEnd(c.text), c.lineEnd) << "text: " << c.text;
}
