// SPDX-License-Identifier: MIT
#include "message_fixtures.h"
#include "msgstore/message_numbering.h"
#include "platform/directory.h"
#include "platform/runtime_failure.h"
#include "support/host_faults.h"
#include "support/scratch_dir.h"
#include "text/text_helpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace kwtest;

// The name "N.msg" that a fresh listing of the directory gives an answer.
kw::ShortText nextMessageName(const std::string& directory) {
    // The numbering starts out blank on each call, so nothing learned from an earlier listing can
    // reach the answer.
    kw::MessageNumbering numbering;
    return kw::numberText(kw::nextMessageNumber(numbering, directory)) + ".msg";
}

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

// CaseName turns the name into part of the test's name, so it must be unique in the table and hold
// only letters, digits and underscores.
struct NumberingCase {
    const char* name;
    std::vector<StoredFile> files;
    const char* expected;
};

// GoogleTest prints a failing parameter through this operator; without it the struct would show as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const NumberingCase& c) {
    return out << c.name;
}

// The answer is one above the larger of the highest number in use and the mark in 1.msg, and at
// least 2. If that passes 65535, the search takes the lowest free number above the mark: mark 10
// with 3, 12 and 65535 in use gives 11. With mark 65534 nothing is free above it, so the search
// starts again at 2. A header has 164 bytes of text and thirteen words, 190 in all, so a first
// message cut to 189 bytes yields no mark.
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
    // Past 65535 the lowest free number above the highwater mark, when one is.
    {"PastTheHighestStaysAboveTheHighwater",
     {{"1.msg", highwaterFile(10)}, {"65535.msg", ""}, {"3.msg", ""}, {"12.msg", ""}},
     "11.msg"},
    {"PastTheHighestSkipsTakenNumbersAboveTheHighwater",
     {{"1.msg", highwaterFile(10)}, {"65535.msg", ""}, {"11.msg", ""}, {"12.msg", ""}},
     "13.msg"},
    {"PastTheHighestWithTheHighwaterBelowTwo",
     {{"1.msg", highwaterFile(1)}, {"65535.msg", ""}, {"2.msg", ""}},
     "3.msg"},
    {"PastTheHighestNothingFreeAboveTheHighwater",
     {{"1.msg", highwaterFile(65534)}, {"65535.msg", ""}, {"2.msg", ""}},
     "3.msg"},
    {"HighwaterInAnUpperCaseFirstMessage", {{"1.MSG", highwaterFile(20)}, {"5.msg", ""}}, "21.msg"},
    {"HighwaterOfTheHigherFirstMessage",
     {{"1.MSG", highwaterFile(20)}, {"1.msg", highwaterFile(30)}, {"1.mSg", highwaterFile(25)}},
     "31.msg"},
    {"HighwaterOnlyInAFirstMessageNamedOne", {{"01.msg", highwaterFile(20)}}, "2.msg"},
};

class NextMessageName : public ::testing::TestWithParam<NumberingCase> {};

TEST_P(NextMessageName, IsOneAboveTheHighestInUse) {
    const NumberingCase& c = GetParam();
    ScratchDir dir;
    for (const StoredFile& file : c.files)
        writeFile(dir / file.name, file.bytes);
    EXPECT_EQ(c.expected, nextMessageName(dir.path).str());
    // A trailing slash on the directory must not change the answer, neither for the listing nor
    // for the path to 1.msg.
    EXPECT_EQ(c.expected, nextMessageName(dir.path + "/").str());
}

INSTANTIATE_TEST_SUITE_P(Directories, NextMessageName, ::testing::ValuesIn(numberingCases),
                         CaseName());

TEST(NextMessageNameListing, DirectoriesAndLinksAreNoMessages) {
    ScratchDir dir;
    makeDirectory(dir / "50.msg");
    writeFile(dir / "target", "");
    // The target is a regular file, so a listing that followed links would count 60 and answer 61;
    // counting the directory would give 51.
    ASSERT_EQ(0, ::symlink((dir / "target").c_str(), (dir / "60.msg").c_str()));
    writeFile(dir / "4.msg", "");
    EXPECT_EQ("5.msg", nextMessageName(dir.path).str());
}

TEST(NextMessageNameListing, MissingDirectoryGivesTheFirstNumber) {
    ScratchDir dir;
    // A directory that does not exist counts as an empty one, while one that exists but cannot be
    // listed ends the run.
    EXPECT_EQ("2.msg", nextMessageName(dir / "missing").str());
}

TEST(NextMessageNameListing, EveryNumberTakenEndsTheRun) {
    ScratchDir dir;
    // Fills the whole range, so that both one above the highest and the search for a free number
    // come up empty.
    for (int number = 1; number <= 65535; ++number)
        writeFile(dir / (std::to_string(number) + ".msg"), "");
    try {
        nextMessageName(dir.path);
        FAIL() << "no failure";
    } catch (const kw::RuntimeFailure& failure) {
        EXPECT_EQ(101, failure.number);
    }
}

TEST(NextMessageNameListing, UnlistableDirectoryEndsTheRun) {
    ScratchDir dir;
    writeFile(dir / "file", "");
    try {
        // With the trailing slash the system refuses a regular file as not being a directory,
        // which is a different error from a missing path.
        nextMessageName(dir / "file/");
        ADD_FAILURE() << "no failure";
    } catch (const kw::RuntimeFailure& failure) {
        EXPECT_EQ(3, failure.number);
        EXPECT_EQ("list " + (dir / "file/"), failure.location);
    }
}

TEST(NextMessageNameListing, UnreadableFirstMessageEndsTheRun) {
    ScratchDir dir;
    writeFile(dir / "1.msg", highwaterFile(20));
    // A read error must not pass for a first message without a mark, since the answer could then
    // fall to a number the mark rules out.
    kwtest::injectFault("read", "1.msg", 0, EIO);
    try {
        nextMessageName(dir.path);
        // ADD_FAILURE lets the test run on to clearFaults below, where FAIL would return before
        // it.
        ADD_FAILURE() << "no failure";
    } catch (const kw::RuntimeFailure& failure) {
        EXPECT_EQ(100, failure.number);
    }
    kwtest::clearFaults();
}

// The state kept through a run against the number a fresh listing gives.
class NumberingState : public ::testing::Test {
  protected:
    // Runs after a failed ASSERT as well, so an injected fault does not reach the next test.
    void TearDown() override { kwtest::clearFaults(); }

    // Only the listing is handed over here; the mark in 1.msg is read when a number is asked for.
    void start() { kw::startNumbering(numbering, kw::listMessageFiles(dir.path)); }
    // Asking does not take the number: the answer stays the same until publish or remove changes
    // the state.
    std::string next() { return kw::numberText(kw::nextMessageNumber(numbering, dir.path)).str(); }
    std::string fresh() {
        const std::string name = nextMessageName(dir.path).str();
        // Cuts the four characters of ".msg", so "21.msg" compares as "21" with what next()
        // returns.
        return name.substr(0, name.size() - 4);
    }
    // Changes the disk and the kept state together. The state is told the name and not the number,
    // because several names can hold one number. A failed ASSERT leaves only this helper, before
    // the state is told.
    void remove(const std::string& name) {
        ASSERT_EQ(0, ::unlink((dir / name).c_str()));
        kw::noteDeletedMessage(numbering, name);
    }
    void publish(std::uint16_t number) {
        writeFile(dir / (std::to_string(number) + ".msg"), "");
        kw::noteTakenNumber(numbering, number);
    }

    ScratchDir dir;
    kw::MessageNumbering numbering;
};

TEST_F(NumberingState, FollowsDeletionsAndAnswersWithoutListingAgain) {
    writeFile(dir / "1.msg", highwaterFile(3));
    writeFile(dir / "5.msg", "");
    writeFile(dir / "9.msg", "");
    start();
    // Listing again, or reading 1.msg twice, would now end the run.
    kwtest::injectFault("opendir", "", 0, EACCES);
    // The highest file, 9, outweighs the mark 3. This call reads 1.msg, so the fault on opening it
    // may only be set afterwards.
    EXPECT_EQ("10", next());
    publish(10);
    EXPECT_EQ("11", next());
    kwtest::injectFault("open", "1.msg", 0, EACCES);
    remove("10.msg");
    remove("9.msg");
    // With 10 and 9 gone, 5 is the highest left.
    EXPECT_EQ("6", next());
    remove("5.msg");
    // Only 1.msg is left, and its remembered mark 3 gives 4 although the file can no longer be
    // opened.
    EXPECT_EQ("4", next());
    // fresh() below lists the directory, which the opendir fault would stop.
    kwtest::clearFaults();
    remove("1.msg");
    EXPECT_EQ("2", next());
    EXPECT_EQ(fresh(), next());
}

// All three names stand for 7, so the answer falls from 8 to 2 only when the last of them is gone.
TEST_F(NumberingState, ANameWithAnotherStillHoldingItsNumberKeepsTheNumber) {
    writeFile(dir / "7.msg", "");
    writeFile(dir / "07.msg", "");
    writeFile(dir / "$7.MSG", "");
    start();
    remove("07.msg");
    remove("7.msg");
    EXPECT_EQ("8", next());
    remove("$7.MSG");
    EXPECT_EQ("2", next());
}

TEST_F(NumberingState, AFirstMessageGoneSinceTheListingHoldsNoMark) {
    writeFile(dir / "1.msg", highwaterFile(40));
    writeFile(dir / "5.msg", "");
    start();
    // Deletes behind the state's back: it still counts on 1.msg when next() looks for the mark,
    // and the missing file must read as no mark, not as a failure.
    ASSERT_EQ(0, ::unlink((dir / "1.msg").c_str()));
    EXPECT_EQ("6", next());
}

// Both names stand for number 1 and the higher mark counts, so deleting 1.msg brings the answer
// from 41 down to 31. This needs a file system that tells the two names apart.
TEST_F(NumberingState, TheHighwaterOfAnotherFirstMessageStaysAfterADeletion) {
    writeFile(dir / "1.msg", highwaterFile(40));
    writeFile(dir / "1.MSG", highwaterFile(30));
    start();
    EXPECT_EQ("41", next());
    remove("1.msg");
    EXPECT_EQ("31", next());
}

// Random runs over small directories: after every step the kept state gives
// what a fresh listing of the directory gives.
TEST_F(NumberingState, AgreesWithAFreshListingThroughRandomRuns) {
    // A fixed seed makes each run take the same steps, so a failure can be repeated.
    std::uint32_t seed = 12345;
    auto draw = [&seed](std::uint32_t n) {
        // The unsigned product wraps at 32 bits by design. The shift drops the low bits, which
        // repeat soonest in such a generator; the result lies in 0 to n - 1, and n must not be 0.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    auto nameOf = [&](std::uint32_t number) {
        // Spells a number in one of four ways, so that several files can hold the same one; the
        // plain form comes up twice as often as each of the others.
        switch (draw(5)) {
        case 0:
            return "0" + std::to_string(number) + ".msg";
        case 1: {
            static const char digits[] = "0123456789ABCDEF";
            std::string hex;
            // Takes digits from the low end and puts each in front: 65534 gives E, then F three
            // times, so "$FFFE".
            for (std::uint32_t v = number; v != 0; v /= 16)
                hex.insert(hex.begin(), digits[v % 16]);
            return "$" + hex + ".msg";
        }
        case 2:
            return std::to_string(number) + ".MSG";
        default:
            return std::to_string(number) + ".msg";
        }
    };
    for (int round = 0; round < 40; ++round) {
        // All rounds share one directory. These files go without a word to the state, which
        // start() below must rebuild with nothing left over from the round before.
        for (const std::string& name : fileNames(dir.path))
            ::unlink((dir / name).c_str());
        const bool nearTheTop = draw(2) == 0;
        for (int k = 0, files = static_cast<int>(draw(12)); k < files; ++k) {
            // Gives 65530 to 65535 or 1 to 15, ranges small enough for numbers to collide and,
            // near the top, for the search for a free number to come into play.
            const std::uint32_t number =
                nearTheTop && draw(2) == 0 ? 65535 - draw(6) : 1 + draw(15);
            writeFile(dir / nameOf(number),
                      number == 1 ? highwaterFile(static_cast<std::uint16_t>(draw(20))) : "");
        }
        // Sometimes sets a mark of 65533 to 65535, which leaves little or nothing free above it.
        if (draw(3) == 0)
            writeFile(dir / "1.msg", highwaterFile(static_cast<std::uint16_t>(
                                         draw(2) == 0 ? 65533 + draw(3) : draw(20))));
        // Holds no number, yet can be drawn for deletion below, which must leave the answer alone.
        writeFile(dir / "notes.msg", "");
        start();
        for (int step = 0; step < 12; ++step) {
            const std::vector<std::string> names = fileNames(dir.path);
            SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step));
            if (draw(2) == 0 && !names.empty()) {
                remove(names[draw(static_cast<std::uint32_t>(names.size()))]);
            } else {
                const std::uint16_t number = kw::nextMessageNumber(numbering, dir.path);
                publish(number);
            }
            // Stops at the first difference, because later steps would build on a state already
            // wrong.
            ASSERT_EQ(fresh(), next());
        }
    }
}

struct NameCase {
    const char* fileName;
    int number; // 0: stands for no number
};

TEST(MessageNumberOfName, ReadsTheBaseNameByTheNumberRules) {
    // A name counts up to its first dot and must give 1 to 65535: "3.5.msg" is 3, while
    // "$10000.msg" is 65536 and gives none. Blanks around the digits, a plus sign and hexadecimal
    // digits in either case are accepted.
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

TEST(PathInDirectory, JoinsWithOneSlash) {
    EXPECT_EQ("/srv/net/2.msg", kw::pathInDirectory("/srv/net", "2.msg"));
    EXPECT_EQ("/srv/net/2.msg", kw::pathInDirectory("/srv/net/", "2.msg"));
    // An empty directory adds no slash, since "/2.msg" would name a file in the root directory.
    EXPECT_EQ("2.msg", kw::pathInDirectory("", "2.msg"));
}

} // namespace
