// SPDX-License-Identifier: MIT
#include "text/text_helpers.h"

#include <gtest/gtest.h>

#include <string>

using kw::CharSet;
using kw::ShortText;

namespace {

// Pins down the text helpers with tables of inputs and expected results, most of them at the
// edges: full capacity, bytes above 127, empty input and numbers that do not fit. The helper here
// builds strings from byte values, so a zero byte or 0xFF can stand in a text without ending it or
// needing an escape.
std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (int v : values)
        text.push_back(static_cast<char>(v));
    return text;
}

} // namespace

// Text beyond the capacity is dropped without an error, whether it comes from a literal, a longer
// string, a ShortText or an append.
TEST(ShortTextCapacity, KeepsFirstCharactersOfLongerValues) {
    const kw::CappedText<5> field("abcdefgh");
    EXPECT_EQ(field.str(), "abcde");
    kw::CappedText<5> appended("abc");
    // Three of the five places are taken, so only "de" of the appended text fits.
    appended += "defg";
    EXPECT_EQ(appended.str(), "abcde");
    const ShortText longest(std::string(300, 'x'));
    EXPECT_EQ(longest.size(), 255u);
    const kw::CappedText<3> fromShort(ShortText("1234"));
    EXPECT_EQ(fromShort.str(), "123");
}

TEST(TrimText, DropsBytesUpToSpaceAtBothEndsOnly) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // Bytes 0 to 32 go from both ends and inner ones stay. The 0xFF and 0x80 cases would fail if
    // bytes were compared as signed char, where both are negative and so below a space.
    const Case cases[] = {
        {"", ""},
        {" \t \t ", ""},
        {"\r\n\r\n", ""},
        {bytes({0, 1, 31, 32}), ""},
        {"  a b  ", "a b"},
        {"\tword\r\n", "word"},
        {std::string("x") + bytes({0xFF}), std::string("x") + bytes({0xFF})},
        {bytes({0xFF}) + " ", bytes({0xFF})},
        {bytes({0x80, ' ', 0x21}), bytes({0x80, ' ', 0x21})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kw::trimText(c.input).str(), c.expected) << "input size " << c.input.size();
}

TEST(UpperChar, AppliesLatinAndCaseTable) {
    // '`' and '{' lie directly beside 'a' to 'z' and must not change. Above 127 some bytes map to
    // another high byte (0x81 to 0x9A), some to a plain letter (0x83 to 0x41, 'A') and some to
    // themselves.
    const std::pair<int, int> cases[] = {
        {'a', 'A'},   {'z', 'Z'},   {'A', 'A'},   {'{', '{'},   {'`', '`'},   {0x80, 0x80},
        {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0x41}, {0x84, 0x8E}, {0x87, 0x80}, {0x91, 0x92},
        {0x94, 0x99}, {0x98, 0x59}, {0xA0, 0x41}, {0xA4, 0xA5}, {0xA5, 0xA5}, {0xA6, 0x41},
        {0xA7, 0x4F}, {0xA8, 0xA8}, {0xFE, 0xFE}, {0x00, 0x00}, {'0', '0'},
    };
    for (const auto& [from, to] : cases)
        EXPECT_EQ(kw::upperChar(static_cast<unsigned char>(from)), to) << "byte " << from;
}

TEST(UpperText, ChangesBothKindsAndKeepsLength) {
    const std::string mixed = "ab" + bytes({0x84, 0x94}) + "z!" + bytes({0xA4});
    const ShortText upper = kw::upperText(mixed);
    EXPECT_EQ(upper.str(), "AB" + bytes({0x8E, 0x99}) + "Z!" + bytes({0xA5}));
    // One byte always becomes one byte, so the text cannot outgrow its place.
    EXPECT_EQ(upper.size(), mixed.size());
}

TEST(ExtractWord, FindsRunsBetweenDelimiters) {
    const CharSet addressDelimiters = CharSet::of(".:/");
    const CharSet space = CharSet::of(" ");
    struct Case {
        unsigned n;
        std::string text;
        const CharSet* delimiters;
        std::string expected;
    };
    // Words count from 1, and a run of delimiters separates only once: "2:50/1.0" has the words 2,
    // 50, 1 and 0, and a leading ":" makes no empty first word. Word 0 and words past the last are
    // empty.
    const Case cases[] = {
        {0, "2:50/1.0", &addressDelimiters, ""},
        {1, "2:50/1.0", &addressDelimiters, "2"},
        {2, "2:50/1.0", &addressDelimiters, "50"},
        {4, "2:50/1.0", &addressDelimiters, "0"},
        {5, "2:50/1.0", &addressDelimiters, ""},
        {1, "  first  second ", &space, "first"},
        {2, "  first  second ", &space, "second"},
        {3, "  first  second ", &space, ""},
        {1, ":5020/1.0", &addressDelimiters, "5020"},
        {1, "", &space, ""},
        {1, "   ", &space, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kw::extractWord(c.n, c.text, *c.delimiters).str(), c.expected)
            << "word " << c.n << " of '" << c.text << "'";
}

TEST(ParseNumber, SucceedsWithLow16BitsOrGivesFailurePosition) {
    struct Case {
        std::string text;
        bool ok;
        int value;
    };
    // On success value holds the low 16 bits as a signed number: 40000 gives -25536 and 65537
    // gives 1. On failure it holds the 1-based position of the trouble: "1a" gives 2, and a lone
    // sign gives 2, one past its end. Spaces may surround a number, but a tab may not follow it.
    // 2147483648 fails one past its ten digits, 9999999999 at its tenth.
    const Case cases[] = {
        {"42", true, 42},
        {"42   ", true, 42},
        {"   42", true, 42},
        {"-5", true, -5},
        {"+7", true, 7},
        {"$1F", true, 31},
        {"$1f", true, 31},
        {"-$10", true, -16},
        {"0012", true, 12},
        {"40000", true, 40000 - 65536},
        {"65537", true, 1},
        {"$FFFFFFFF", true, -1},
        {"2147483647", true, -1},
        {"-2147483648", true, 0},
        {"", false, 1},
        {"    ", false, 1},
        {"1a", false, 2},
        {"+", false, 2},
        {"-", false, 2},
        {"$", false, 2},
        {"12\t", false, 3},
        {"a", false, 1},
        {"1 2", false, 2},
        {"$1G", false, 3},
        {"2147483648", false, 11},
        {"-2147483649", false, 12},
        {"9999999999", false, 10},
        {"$123456789", false, 10},
        {"1@fidonet", false, 2},
    };
    for (const Case& c : cases) {
        // No case expects 12345, so a call that left value untouched would fail.
        std::int16_t value = 12345;
        EXPECT_EQ(kw::parseNumber(c.text, value), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(value, c.value) << "'" << c.text << "'";
    }
}

TEST(NumberText, DecimalWithoutPadding) {
    EXPECT_EQ(kw::numberText(0).str(), "0");
    EXPECT_EQ(kw::numberText(-1).str(), "-1");
    EXPECT_EQ(kw::numberText(65535).str(), "65535");
    // Written as a subtraction because 2147483648 does not fit an int.
    EXPECT_EQ(kw::numberText(-2147483647 - 1).str(), "-2147483648");
}

TEST(ZeroFields, WriteAtMostWidthLessOneAndReadUpToZero) {
    unsigned char field[8];
    // The filler shows which bytes the call wrote: a zero follows the text, and what lies behind
    // that zero keeps its x.
    std::fill(std::begin(field), std::end(field), 'x');
    kw::textToZeroField("abcdefgh", field, 8);
    // Of width 8 the last byte is kept for the zero, so seven characters remain.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 8), std::string("abcdefg") + '\0');

    std::fill(std::begin(field), std::end(field), 'x');
    kw::textToZeroField("ab", field, 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 8), std::string("ab") + '\0' + "xxxxx");
    EXPECT_EQ(kw::zeroFieldToText(field, 8).str(), "ab");

    unsigned char full[36];
    std::fill(std::begin(full), std::end(full), 'n');
    // A field without a zero byte is read to its full width and no further.
    EXPECT_EQ(kw::zeroFieldToText(full, 36).str(), std::string(36, 'n'));
}

TEST(ShownName, EveryControlByteBecomesAQuestionMark) {
    // Bytes below 0x20 and 0x7F turn into "?", one for one; a space and bytes from 0x80 up stay.
    // The name with a zero byte needs its length given, or the literal would end after "a".
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"12.msg", "12.msg"},
        {"\x1b[2J\x1b]0;owned\x07.msg", "?[2J?]0;owned?.msg"},
        {std::string("a\0b", 3), "a?b"},
        {"tab\there\r\n", "tab?here??"},
        {"del\x7f", "del?"},
        {"\x1f \x20~", "?  ~"},
        {"caf\x82 \xfe\xff", "caf\x82 \xfe\xff"}, // code page letters stay
    };
    // The expected text serves as the failure message, since the raw name could send control codes
    // to the terminal.
    for (const auto& c : cases)
        EXPECT_EQ(kw::shownName(c.name), c.shown) << c.shown;
}
