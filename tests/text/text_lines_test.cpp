// SPDX-License-Identifier: MIT
#include "text/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every line a reader gives until the end of the text, as the loop of the
// configuration reader runs it (no line for an empty text).
std::vector<std::string> linesOf(const std::string& bytes, kw::LineEnds lineEnds) {
    std::vector<std::string> lines;
    kw::TextCursor cursor = kw::textCursor(bytes, lineEnds);
    // The end has to be asked for: an empty string may be a blank line as well as the end of the
    // text.
    while (!kw::atTextEnd(cursor))
        lines.push_back(kw::readTextLine(cursor).str());
    return lines;
}

} // namespace

TEST(TextLines, LineEndsByMode) {
    using kw::LineEnds;
    struct Case {
        std::string bytes;
        LineEnds mode;
        std::vector<std::string> expected;
    };
    // In CarriageReturn mode a CR ends the line and takes a following LF with it, while an LF
    // elsewhere is content: "a\n\rb" gives "a\n" and "b". AnyLineEnd also accepts a lone LF. Byte
    // 0x1A ends the text in both modes, so "c" is never read. The last input is split into two
    // literals because "\x1Aa" would be read as one longer hex escape.
    const Case cases[] = {
        {"", LineEnds::CarriageReturn, {}},
        {"a\r\nb\r\n", LineEnds::CarriageReturn, {"a", "b"}},
        {"a\rb\r", LineEnds::CarriageReturn, {"a", "b"}},
        {"a\nb\n", LineEnds::CarriageReturn, {"a\nb\n"}},
        {"a\n\rb", LineEnds::CarriageReturn, {"a\n", "b"}},
        {"a\r\r\nb", LineEnds::CarriageReturn, {"a", "", "b"}},
        {"a\nb\n", LineEnds::AnyLineEnd, {"a", "b"}},
        {"a\r\nb\rc\nd", LineEnds::AnyLineEnd, {"a", "b", "c", "d"}},
        {"a\n\nb", LineEnds::AnyLineEnd, {"a", "", "b"}},
        {"a\r\nb\x1A\r\nc\r\n", LineEnds::AnyLineEnd, {"a", "b"}},
        {"\x1A"
         "a\r\n",
         LineEnds::CarriageReturn,
         {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linesOf(c.bytes, c.mode), c.expected) << "'" << c.bytes << "'";
}

TEST(TextLines, LongLinesAreCutAndTheRestSkipped) {
    const std::string bytes = std::string(300, 'x') + "\r\nnext\r\n";
    const auto lines = linesOf(bytes, kw::LineEnds::CarriageReturn);
    // The 45 characters past the limit must not come back as a line of their own, which would make
    // three. The assertion guards the indexing below.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(255, 'x'));
    EXPECT_EQ(lines[1], "next");
}

TEST(TextLines, ReadingAtTheEndGivesEmptyLines) {
    kw::TextCursor cursor = kw::textCursor("", kw::LineEnds::CarriageReturn);
    EXPECT_TRUE(kw::atTextEnd(cursor));
    // Reading again at the end is allowed and does not fail.
    EXPECT_EQ(kw::readTextLine(cursor).str(), "");
    EXPECT_EQ(kw::readTextLine(cursor).str(), "");
}

TEST(TextLines, RawLinesKeepContentWholeAndTheirOwnLineEnd) {
    const std::string longLine(300, 'y');
    const std::string bytes = "a\r\n" + longLine + "\nb\rc";
    kw::TextCursor cursor = kw::textCursor(bytes, kw::LineEnds::AnyLineEnd);
    std::vector<std::pair<std::string, std::string>> lines;
    while (!kw::atTextEnd(cursor)) {
        const kw::RawLine line = kw::readRawLine(cursor);
        lines.emplace_back(std::string(line.content), std::string(line.lineEnd));
    }
    // Raw lines have no cut at 255 characters, and each keeps the line end it was written with;
    // the last has none, so its lineEnd is empty.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"a", "\r\n"}, {longLine, "\n"}, {"b", "\r"}, {"c", ""}};
    EXPECT_EQ(lines, expected);
}
