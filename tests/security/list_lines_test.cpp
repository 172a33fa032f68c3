/*
 * Pins down the text of a single entry in both list styles, the plain one with an address column
 * and the block one with single blanks. Both upper-case the password, leave the address as given
 * and cut nothing.
 */
#include "security/list_lines.h"

#include <gtest/gtest.h>

#include <string>

TEST(EntryLines, PlainLinePadsTheAddressTo21AndUpperCasesThePassword) {
    struct Case {
        std::string address, password, line;
    };
    // The address is padded to 21 characters, 7 + 14 for 1:2/3.0. From 20 characters on exactly
    // one blank follows, so address and password never run together. Bytes above 0x7F are
    // upper-cased too: 0x84 becomes 0x8E and 0xA4 becomes 0xA5.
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

TEST(EntryLines, BlockLineIsPasswordAddressAndUpperCasedPassword) {
    EXPECT_EQ(kw::blockEntryLine("1:2/3.0", "secret"), " Password 1:2/3.0 SECRET");
    EXPECT_EQ(kw::blockEntryLine("1:2/3.0@fidonet", "a b"), " Password 1:2/3.0@fidonet A B");
    EXPECT_EQ(kw::blockEntryLine("1:2/3.0", "abcdefghijklmnopqrstuvwxyz"),
              " Password 1:2/3.0 ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // With an empty password the blank after the address is still written.
    EXPECT_EQ(kw::blockEntryLine("1:2/3.0", ""), " Password 1:2/3.0 ");
}
