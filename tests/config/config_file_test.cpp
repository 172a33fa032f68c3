// SPDX-License-Identifier: MIT
#include "config/config_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kw::RobotAkaTable;
using kw::SecurityListLayout;
using kw::Settings;

namespace {

// Checks how configuration text becomes settings and a table of robot addresses, and tests the
// small helpers for keys, yes words and paths. Most tests hand text to apply, which starts from
// fresh settings, and compare the fields afterwards. Tables of cases pin down limits, defaults and
// cut-off lengths, and the last test also collects the lines that were read, to find those that
// set nothing.
struct Applied {
    Settings settings;
    RobotAkaTable akas;
    std::int32_t lines = 0;
};

// Settings and table are new on each call, so a value seen in a test comes from its own text or is
// a default. Nothing carries over from the case before.
Applied apply(const std::string& text) {
    Applied result;
    result.lines = kw::applyConfigText(text, result.settings, result.akas);
    return result;
}

// Plain string pairs let a whole table be compared with one EXPECT_EQ, in table order and
// including the number of entries.
std::vector<std::pair<std::string, std::string>> akasOf(const RobotAkaTable& table) {
    std::vector<std::pair<std::string, std::string>> akas;
    for (const auto& aka : table.entries)
        akas.emplace_back(aka.zone.str(), aka.address.str());
    return akas;
}

// The last line gets its line end too, so the number of line ends equals the number of lines.
std::string withLineEnds(const std::vector<std::string>& lines, const std::string& lineEnd) {
    std::string text;
    for (const auto& line : lines)
        text += line + lineEnd;
    return text;
}

} // namespace

TEST(ConfigFile, SameSettingsWithEveryLineEnd) {
    // All 14 lines count, including the comment, the blank line, the unknown key and the line
    // without an equals sign. Keys appear in mixed case and with blanks around the equals sign,
    // and must still be found.
    const std::vector<std::string> lines = {
        "; robot configuration",
        "",
        "netmail = /fido/netmail",
        "PASSWORD=/fido/binkd.cfg",
        "Log=/fido/log/keywarden.log",
        "ORIGIN = My node ; best = fastest",
        "ANSWER_NAME=Keywarden",
        "CFG_TYPE=mail",
        "ROBOT_ADDRESS=2, 2:5020/9",
        "ROBOT_ADDRESS=2:5020/9.1",
        "ADD_NEW=yes",
        "PASSWORD_MAX_LENGTH=8",
        "UNKNOWN_KEY=whatever",
        "no equals sign here",
    };
    for (const std::string lineEnd : {"\r\n", "\r", "\n"}) {
        const Applied a = apply(withLineEnds(lines, lineEnd));
        EXPECT_EQ(a.lines, 14);
        EXPECT_EQ(a.settings.netmailDir.str(), "/fido/netmail/");
        EXPECT_EQ(a.settings.securityListPath.str(), "/fido/binkd.cfg");
        EXPECT_EQ(a.settings.logPath.str(), "/fido/log/keywarden.log");
        // A semicolon starts a comment only at the start of a line, and only the first equals sign
        // splits, so the value keeps both characters.
        EXPECT_EQ(a.settings.originText.str(), "My node ; best = fastest");
        EXPECT_EQ(a.settings.answerName.str(), "Keywarden");
        EXPECT_EQ(a.settings.securityListLayout, SecurityListLayout::Plain);
        EXPECT_TRUE(a.settings.addNew);
        EXPECT_EQ(a.settings.passwordMaxLength, 8);
        // The part before the comma is the zone. Without a comma the zone is empty, and an address
        // without a point gets ".0": "2, 2:5020/9" gives "2" and "2:5020/9.0".
        const std::vector<std::pair<std::string, std::string>> akas = {{"2", "2:5020/9.0"},
                                                                       {"", "2:5020/9.1"}};
        EXPECT_EQ(akasOf(a.akas), akas);
    }
}

TEST(ConfigFile, SmallFilesAgainstTheirSettings) {
    // Three lines, a trailing "/" and the line count.
    Applied a = apply("; comment\r\n\r\nNETMAIL=/fido/mail\r\n");
    EXPECT_EQ(a.lines, 3);
    EXPECT_EQ(a.settings.netmailDir.str(), "/fido/mail/");

    // A NETMAIL that is not given stays empty: "/" would be the root.
    a = apply("");
    EXPECT_EQ(a.lines, 0);
    EXPECT_EQ(a.settings.netmailDir.str(), "");
    EXPECT_EQ(a.settings.securityListLayout, SecurityListLayout::Block);
    EXPECT_FALSE(a.settings.addNew);

    // The later NETMAIL replaces the earlier one instead of adding to it, and a line of blanks
    // still counts, which makes three lines.
    a = apply("NETMAIL=/a/\r\nNETMAIL=/b\r\n   \r\n");
    EXPECT_EQ(a.settings.netmailDir.str(), "/b/");
    EXPECT_EQ(a.lines, 3);

    a = apply("ADD_NEW=yes\r\nADD_NEW=no\r\n");
    EXPECT_FALSE(a.settings.addNew);

    a = apply("CFG_TYPE=\r\n");
    EXPECT_EQ(a.settings.securityListLayout, SecurityListLayout::Block);
    a = apply("CFG_TYPE=binkd\r\n");
    EXPECT_EQ(a.settings.securityListLayout, SecurityListLayout::Block);
    // An unknown word is not skipped: it sets the layout back to Block although the line before
    // had chosen Plain.
    a = apply("CFG_TYPE=MAIL\r\nCFG_TYPE=other\r\n");
    EXPECT_EQ(a.settings.securityListLayout, SecurityListLayout::Block);

    // A Linux file without a final line end still gives its last line.
    a = apply("LOG=/x.log\nHELP_ANSWER=help.txt");
    EXPECT_EQ(a.lines, 2);
    EXPECT_EQ(a.settings.helpAnswerFile.str(), "help.txt");

    // 0x1A ends the text.
    a = apply("LOG=/x.log\r\n\x1A"
              "ORIGIN=never\r\n");
    // What follows the 0x1A neither sets anything nor adds to the line count.
    EXPECT_EQ(a.lines, 1);
    EXPECT_EQ(a.settings.originText.str(), "");

    // An empty value empties the setting again.
    a = apply("ORIGIN=first\r\nORIGIN=\r\n");
    EXPECT_EQ(a.settings.originText.str(), "");
}

TEST(ConfigFile, LogCharsetUtf8OnlyWhenNamed) {
    // The hyphen and the case do not matter, but the name must match as a whole: UTF-16 does not
    // pass for UTF-8.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"LOG_CHARSET=UTF-8", true}, {"log_charset = utf-8", true}, {"LOG_CHARSET=UTF8", true},
        {"LOG_CHARSET=", false},     {"LOG_CHARSET=CP866", false},  {"LOG_CHARSET=UTF-16", false},
        {"; no key", false},
    };
    for (const auto& [line, utf8] : cases)
        EXPECT_EQ(apply(line + "\r\n").settings.logInUtf8, utf8) << line;
    // An empty value is a setting of its own and undoes the earlier line.
    EXPECT_FALSE(apply("LOG_CHARSET=UTF-8\r\nLOG_CHARSET=\r\n").settings.logInUtf8);
}

TEST(ConfigFile, BadPasswordLimitIsADecimalFrom0To999Else3) {
    // The length counts as well as the value: at most three digits are taken, so 007 is 7 while
    // 0005 falls back to 3. Signs and trailing letters also give the default, not the part that
    // could be read.
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {"; no key", 3},
        {"BAD_PASSWORD_LIMIT=0", 0},
        {"bad_password_limit = 5", 5},
        {"BAD_PASSWORD_LIMIT=999", 999},
        {"BAD_PASSWORD_LIMIT=007", 7},
        {"BAD_PASSWORD_LIMIT=1000", 3},
        {"BAD_PASSWORD_LIMIT=0005", 3},
        {"BAD_PASSWORD_LIMIT=-1", 3},
        {"BAD_PASSWORD_LIMIT=+5", 3},
        {"BAD_PASSWORD_LIMIT=5x", 3},
        {"BAD_PASSWORD_LIMIT=", 3},
        {"BAD_PASSWORD_LIMIT=five", 3},
    };
    for (const auto& [line, limit] : cases)
        EXPECT_EQ(apply(line + "\r\n").settings.badPasswordLimit, limit) << line;
}

TEST(ConfigFile, LockWaitIsDecimalSecondsElse30) {
    // Here leading zeros do no harm: 0120 is 120. A number too large to hold is not treated as
    // malformed. It gives the upper limit 3162240000, which still fits into 32 unsigned bits, and
    // not the default of 30.
    const std::vector<std::pair<std::string, std::uint32_t>> cases = {
        {"; no line", 30},
        {"LOCK_WAIT=0", 0},
        {"lock_wait = 5", 5},
        {"LOCK_WAIT=0120", 120},
        {"LOCK_WAIT=", 30},
        {"LOCK_WAIT=-1", 30},
        {"LOCK_WAIT=+5", 30},
        {"LOCK_WAIT=1.5", 30},
        {"LOCK_WAIT=10s", 30},
        {"LOCK_WAIT=0x10", 30},
        {"LOCK_WAIT=1 0", 30},
        {"LOCK_WAIT=forever", 30},
        {"LOCK_WAIT=99999999999999999999", 3162240000U},
    };
    for (const auto& [line, seconds] : cases)
        EXPECT_EQ(apply(line + "\r\n").settings.lockWaitSeconds, seconds) << line;
}

TEST(ConfigFile, RobotAddresses) {
    struct Case {
        std::string value;
        std::string zone;
        std::string address;
    };
    // The split is at the first comma, so "1,2,3" gives zone "1" and address "2,3.0". Zone and
    // address each hold 20 characters: a 24-digit zone loses its last four, and 19 characters plus
    // ".0" would be 21, so the "0" is dropped. An empty value still makes an entry.
    const Case cases[] = {
        {"2, 2:450/9", "2", "2:450/9.0"},
        {"2,2:450/9.1", "2", "2:450/9.1"},
        {"2:450/9", "", "2:450/9.0"},
        {"", "", ".0"},
        {" 21 , 21:1/2 ", "21", "21:1/2.0"},
        {"1,2,3", "1", "2,3.0"},
        // 19 characters: only the "." of ".0" fits.
        {"2,1234567890123456789", "2", "1234567890123456789."},
        // 20 characters: no point part at all.
        {"2,12345678901234567890", "2", "12345678901234567890"},
        {"123456789012345678901234,1:2/3", "12345678901234567890", "1:2/3.0"},
    };
    for (const Case& c : cases) {
        const Applied a = apply("ROBOT_ADDRESS=" + c.value + "\r\n");
        // ASSERT and not EXPECT, because the next lines index the first entry and must not run on
        // an empty table.
        ASSERT_EQ(a.akas.entries.size(), 1u) << c.value;
        EXPECT_EQ(a.akas.entries[0].zone.str(), c.zone) << c.value;
        EXPECT_EQ(a.akas.entries[0].address.str(), c.address) << c.value;
    }
}

TEST(ConfigFile, RobotAddressesBeyondTheFiftiethAreIgnored) {
    std::string text;
    // The node number equals the position, so the last entry shows which lines were kept:
    // 2:5020/50.0 means the first fifty stay and later ones do not push them out.
    for (int k = 1; k <= 60; ++k)
        text += "ROBOT_ADDRESS=2,2:5020/" + std::to_string(k) + "\r\n";
    const Applied a = apply(text);
    ASSERT_EQ(a.akas.entries.size(), 50u);
    EXPECT_EQ(a.akas.entries.back().address.str(), "2:5020/50.0");
    // Lines whose address is dropped are still counted as read.
    EXPECT_EQ(a.lines, 60);
}

TEST(ConfigFile, SplitKeyValueAtTheFirstEquals) {
    struct Case {
        std::string line, key, value;
    };
    // Keys come back trimmed and in upper case, values trimmed but otherwise as written. A line
    // without an equals sign and a line that starts with one both give an empty key, so the key
    // alone cannot tell them apart.
    const Case cases[] = {
        {"netmail=/x", "NETMAIL", "/x"},
        {"  Key  =  a=b=c  ", "KEY", "a=b=c"},
        {"no equals", "", "no equals"},
        {"=value", "", "value"},
        {"KEY=", "KEY", ""},
    };
    for (const Case& c : cases) {
        const kw::KeyValue pair = kw::splitKeyValue(c.line);
        EXPECT_EQ(pair.key.str(), c.key) << c.line;
        EXPECT_EQ(pair.value.str(), c.value) << c.line;
    }
}

TEST(ConfigFile, YesWords) {
    // The whole word must match, whatever its case: "yes please" and "TRUE" are no. The last two
    // words of the second list hold bytes above 0x7F, which must not be taken for letters.
    for (const char* yes : {"ON", "on", "YES", "Yes", "1", "y", "Y"})
        EXPECT_TRUE(kw::isYesWord(yes)) << yes;
    for (const char* no : {"TRUE", "2", "", "no", "off", "yes please", "\x84\x80", "\x84"})
        EXPECT_FALSE(kw::isYesWord(no)) << no;
}

TEST(ConfigFile, TrailingSeparatorAndProgramDirectory) {
    EXPECT_EQ(kw::withTrailingSeparator("").str(), "/");
    EXPECT_EQ(kw::withTrailingSeparator("/a").str(), "/a/");
    EXPECT_EQ(kw::withTrailingSeparator("/a/").str(), "/a/");
    // The result holds at most 255 characters, so a full string does not grow to 256.
    EXPECT_EQ(kw::withTrailingSeparator(std::string(255, 'x')).size(), 255u);
    // The directory keeps its final separator, so that callers can append a file name directly,
    // even for a program in the root.
    EXPECT_EQ(kw::programDirectory("/srv/robot/keywarden"), "/srv/robot/");
    EXPECT_EQ(kw::programDirectory("/keywarden"), "/");
}

TEST(ConfigIgnoredLines, EveryLineThatSetsNothingIsCollectedAndNothingElseChanges) {
    const std::string text = "; a comment\r\n"
                             "\r\n"
                             "   \r\n"
                             "NETMAIL=/var/spool/netmail\r\n"
                             "ROBOT_ADRESS=2,2:5020/9.1\r\n"
                             "  log = /var/log/kw.log\r\n"
                             "PASSWORD /etc/binkd/passwords\r\n"
                             "=value without key\r\n"
                             "robot_address=2,2:5020/9.1\r\n"
                             "CFG_TYPE=\r\n";
    Settings settings;
    RobotAkaTable akas;
    std::vector<kw::ConfigLine> read;
    const std::int32_t lines = kw::applyConfigText(text, settings, akas, &read);
    // Blank lines and comments are not collected.
    EXPECT_EQ(read.size(), 7u);
    // CFG_TYPE with an empty value is not among the ignored lines: it counts as setting something,
    // as does a key in lower case.
    std::vector<kw::ConfigLine> ignored;
    for (const kw::ConfigLine& line : read)
        if (!line.setsSomething)
            ignored.push_back(line);

    struct Expected {
        std::int32_t lineNumber;
        std::string key;
        std::string line;
    };
    const std::vector<Expected> expected = {
        {5, "ROBOT_ADRESS", "ROBOT_ADRESS=2,2:5020/9.1"},
        {7, "", "PASSWORD /etc/binkd/passwords"},
        {8, "", "=value without key"},
    };
    // The loop below indexes both vectors by the same number, so a difference in size must end the
    // test here.
    ASSERT_EQ(ignored.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(ignored[k].lineNumber, expected[k].lineNumber) << k;
        EXPECT_EQ(ignored[k].pair.key.str(), expected[k].key) << k;
        EXPECT_EQ(ignored[k].line.str(), expected[k].line) << k;
    }
    // Collecting changes nothing the robot reads.
    const Applied plain = apply(text);
    // The same text is read once with and once without the collecting vector, and both readings
    // must agree.
    EXPECT_EQ(lines, plain.lines);
    EXPECT_EQ(settings.netmailDir.str(), plain.settings.netmailDir.str());
    EXPECT_EQ(settings.logPath.str(), "/var/log/kw.log");
    EXPECT_EQ(settings.securityListPath.str(), plain.settings.securityListPath.str());
    EXPECT_EQ(akasOf(akas), akasOf(plain.akas));
}
