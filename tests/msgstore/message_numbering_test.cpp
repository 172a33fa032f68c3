#include "message_fixtures.h"
#include "msgstore/message_numbering.h"
#include "platform/runtime_failure.h"
#include "support/host_faults.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace kwtest;

// 1.msg with a full header whose replyTo holds the tosser's highwater mark.
std::string highwaterFile(std::uint16_t mark) {
    std::string bytes = zeroHeader();
    putWord(bytes, at::replyTo, mark);
    return bytes;
}

struct StoredFile {
    std::string name;
    std::string bytes;
};

struct NumberingCase {
    const char* name;
    std::vector<StoredFile> files;
    const char* expected;
};

std::ostream& operator<<(std::ostream& out, const NumberingCase& c) {
    return out << c.name;
}

const NumberingCase numberingCases[] = {
    {"EmptyDirectory", {}, "2.msg"},
    {"HighestPlusOne",
     {{"1.msg", ""}, {"7.msg", ""}, {"0012.msg", ""}, {"notes.msg", ""}},
     "13.msg"},
    {"OnlyOne", {{"1.msg", ""}}, "2.msg"},
    {"HexadecimalName", {{"$1F.msg", ""}}, "32.msg"},
    {"AboveSigned16Bits", {{"40000.msg", ""}, {"7.msg", ""}}, "40001.msg"},
    {"UpperCaseExtension", {{"12.MSG", ""}}, "13.msg"},
    {"NameWithTwoDots", {{"30.5.msg", ""}}, "31.msg"},
    {"PlusSign", {{"+9.msg", ""}}, "10.msg"},
    {"NegativeZeroAndTooLargeNamesPassedOver",
     {{"-5.msg", ""}, {"0.msg", ""}, {"70000.msg", ""}, {"$FFFFFFFF.msg", ""}, {"3.msg", ""}},
     "4.msg"},
    {"HiddenAndOtherExtensionsPassedOver",
     {{".99.msg", ""}, {"98.txt", ""}, {"4.msg", ""}},
     "5.msg"},
    {"HighwaterAboveTheHighestFile", {{"1.msg", highwaterFile(20)}, {"5.msg", ""}}, "21.msg"},
    {"HighwaterBelowTheHighestFile", {{"1.msg", highwaterFile(3)}, {"5.msg", ""}}, "6.msg"},
    {"HighwaterOfAShortFirstMessageIgnored",
     {{"1.msg", highwaterFile(20).substr(0, 189)}, {"5.msg", ""}},
     "6.msg"},
    {"HighwaterOnlyInTheFirstMessage", {{"2.msg", highwaterFile(20)}}, "3.msg"},
    {"HighestNumberInUse", {{"65535.msg", ""}}, "2.msg"},
    {"PastTheHighestTakesTheLowestFree",
     {{"65535.msg", ""}, {"2.msg", ""}, {"3.msg", ""}, {"5.msg", ""}},
     "4.msg"},
    {"HighwaterAtTheHighest", {{"1.msg", highwaterFile(65535)}, {"2.msg", ""}}, "3.msg"},
    {"HexadecimalHighest", {{"$FFFE.msg", ""}}, "65535.msg"},
};

class NextMessageName : public ::testing::TestWithParam<NumberingCase> {};

TEST_P(NextMessageName, IsOneAboveTheHighestInUse) {
    const NumberingCase& c = GetParam();
    ScratchDir dir;
    for (const StoredFile& file : c.files)
        writeFile(dir / file.name, file.bytes);
    EXPECT_EQ(c.expected, kw::nextMessageName(dir.path).str());
    EXPECT_EQ(c.expected, kw::nextMessageName(dir.path + "/").str());
}

INSTANTIATE_TEST_SUITE_P(Directories, NextMessageName, ::testing::ValuesIn(numberingCases),
                         CaseName());

TEST(NextMessageNameListing, DirectoriesAndLinksAreNoMessages) {
    ScratchDir dir;
    makeDirectory(dir / "50.msg");
    writeFile(dir / "target", "");
    ASSERT_EQ(0, ::symlink((dir / "target").c_str(), (dir / "60.msg").c_str()));
    writeFile(dir / "4.msg", "");
    EXPECT_EQ("5.msg", kw::nextMessageName(dir.path).str());
}

TEST(NextMessageNameListing, MissingDirectoryGivesTheFirstNumber) {
    ScratchDir dir;
    EXPECT_EQ("2.msg", kw::nextMessageName(dir / "missing").str());
}

TEST(NextMessageNameListing, EveryNumberTakenEndsTheRun) {
    ScratchDir dir;
    for (int number = 1; number <= 65535; ++number)
        writeFile(dir / (std::to_string(number) + ".msg"), "");
    try {
        kw::nextMessageName(dir.path);
        FAIL() << "no failure";
    } catch (const kw::RuntimeFailure& failure) {
        EXPECT_EQ(101, failure.number);
    }
}

TEST(NextMessageNameListing, UnreadableFirstMessageEndsTheRun) {
    ScratchDir dir;
    writeFile(dir / "1.msg", highwaterFile(20));
    kwtest::injectFault("read", "1.msg", 0, EIO);
    try {
        kw::nextMessageName(dir.path);
        ADD_FAILURE() << "no failure";
    } catch (const kw::RuntimeFailure& failure) {
        EXPECT_EQ(100, failure.number);
    }
    kwtest::clearFaults();
}

struct NameCase {
    const char* fileName;
    int number; // 0: stands for no number
};

TEST(MessageNumberOfName, ReadsTheBaseNameByTheNumberRules) {
    const NameCase cases[] = {
        {"1.msg", 1},         {"0012.msg", 12},       {"$1F.msg", 31}, {"$1f.msg", 31},
        {"65535.msg", 65535}, {"40000.msg", 40000},   {"+7.msg", 7},   {" 8 .msg", 8},
        {"65536.msg", 0},     {"-1.msg", 0},          {"-0.msg", 0},   {"0.msg", 0},
        {"notes.msg", 0},     {"12a.msg", 0},         {"$.msg", 0},    {".msg", 0},
        {"$10000.msg", 0},    {"99999999999.msg", 0}, {"3.5.msg", 3},
    };
    for (const NameCase& c : cases) {
        const auto number = kw::messageNumberOfName(c.fileName);
        EXPECT_EQ(c.number, number ? *number : 0) << c.fileName;
    }
}

TEST(FollowingMessageNumber, CountsUpAndWrapsToTheLowestAnswerNumber) {
    EXPECT_EQ(3, kw::followingMessageNumber(2));
    EXPECT_EQ(40001, kw::followingMessageNumber(40000));
    EXPECT_EQ(65535, kw::followingMessageNumber(65534));
    EXPECT_EQ(2, kw::followingMessageNumber(65535));
}

TEST(PathInDirectory, JoinsWithOneSlash) {
    EXPECT_EQ("/srv/net/2.msg", kw::pathInDirectory("/srv/net", "2.msg"));
    EXPECT_EQ("/srv/net/2.msg", kw::pathInDirectory("/srv/net/", "2.msg"));
    EXPECT_EQ("2.msg", kw::pathInDirectory("", "2.msg"));
}

} // namespace
