// SPDX-License-Identifier: MIT
#include "platform/runtime_failure.h"
#include "security/bad_password_tally.h"
#include "support/host_faults.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using kw::TallyLine;

namespace {

// Checks the tally of bad passwords, from its text form through counting, locking and clearing to
// the file on disk. readTally fills a tally from the file beside the password list,
// countBadPassword and clearTallyLine alter its lines and return whether they did, and writeTally
// puts them back. lockingCount only asks the same lines whether an address is locked. The time is
// passed in as an argument, so the limits of a day can be tested to the second.
const std::string digestA = "0123456789abcdef";
// A digest marks a request: the same digest in the line and in the call means the same request
// again, the other one a different request.
const std::string digestB = "fedcba9876543210";
// The same number stands as 1800000000 in the expected file texts, so the two must change
// together.
constexpr std::int64_t now = 1'800'000'000;
// In seconds, 86400. A line exactly this old has expired; at 86399 seconds it still counts.
constexpr std::int64_t day = 24 * 60 * 60;

// Sets kept from the limit, so a limit of 0 gives a tally that is switched off. The path is not
// set, so these tallies suit the functions that work in memory, not writeTally.
kw::BadPasswordTally tallyOf(std::int32_t limit, std::vector<TallyLine> lines) {
    kw::BadPasswordTally tally;
    tally.kept = limit > 0;
    tally.limit = limit;
    tally.lines = std::move(lines);
    return tally;
}

// A list in a directory of its own and the settings of a run using it.
struct TallyDir {
    // Must stay the first member, since both paths below are built from it.
    kwtest::ScratchDir dir;
    std::string listPath = dir / "passwords.lst";
    std::string tallyPath = dir / ".keywarden-tally";
    // The limit keeps its default unless a test sets it; with that default a tally is kept.
    kw::Settings settings;

    // Writes the list but no tally, so a fresh TallyDir is also the case of a missing tally file.
    TallyDir() {
        kwtest::writeFile(listPath, "2:5020/1.0 OLD\r\n");
        settings.securityListPath = listPath;
    }
    // Starts from a new tally on each call, so nothing is carried over from an earlier read.
    kw::BadPasswordTally read() const {
        kw::BadPasswordTally tally;
        kw::readTally(settings, tally);
        return tally;
    }
};

void expectFailure(const TallyDir& dir, int number, const std::string& location) {
    try {
        dir.read();
        // Reached only when read() returns. An exception of another type is not caught here and
        // fails the test by itself.
        ADD_FAILURE() << "no failure";
    } catch (const kw::RuntimeFailure& failure) {
        EXPECT_EQ(failure.number, number);
        EXPECT_EQ(failure.location, location);
    }
}

} // namespace

TEST(TallyText, ReadsItsLinesAndPassesOverTheOthers) {
    const std::string bytes = "2:5020/1.0 2 1800000000 0123456789abcdef\n"
                              "2:5020/2.0 1 17 fedcba9876543210\n"
                              "2:5020/3.0 0 17 fedcba9876543210\n"         // count 0
                              "2:5020/3.0 01 17 fedcba9876543210\n"        // leading zero
                              "2:5020/3.0 1 -17 fedcba9876543210\n"        // sign
                              "2:5020/3.0 1 17 FEDCBA9876543210\n"         // upper-case digest
                              "2:5020/3.0 1 17 fedcba987654321\n"          // 15 digits
                              "2:5020/3.0  1 17 fedcba9876543210\n"        // two spaces
                              "2:5020/3.0 1 17 fedcba9876543210 x\n"       // a fifth field
                              "2:5020/3.0 1 17 fedcba9876543210\r\n"       // CR
                              "2:5020/1.0 5 1800000000 0123456789abcdef\n" // named again
                              "\n"
                              "2:5020/4.0 1 17 fedcba9876543210"; // no LF: cut short
    const kw::TallyText text = kw::parseTally(bytes);
    ASSERT_EQ(text.lines.size(), 2u);
    EXPECT_EQ(text.lines[0].address, "2:5020/1.0");
    EXPECT_EQ(text.lines[0].count, 2);
    EXPECT_EQ(text.lines[0].last, 1'800'000'000);
    EXPECT_EQ(text.lines[0].digest, digestA);
    EXPECT_EQ(text.lines[1].address, "2:5020/2.0");
    // Numbers start at 1 and count each line, including the empty one (12) and the last one
    // without LF (13).
    EXPECT_EQ(text.unreadLineNumbers,
              (std::vector<std::int32_t>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    // Good lines come back byte for byte, and the unread ones are gone once the tally is written.
    EXPECT_EQ(kw::tallyBytes(text.lines), "2:5020/1.0 2 1800000000 0123456789abcdef\n"
                                          "2:5020/2.0 1 17 fedcba9876543210\n");
}

TEST(TallyCounting, CountsWithinADayAndStartsAgainAfterIt) {
    struct Case {
        std::string name;
        // before and after are whole tallies, and written is the expected return value: whether
        // the lines were altered.
        std::vector<TallyLine> before;
        std::string digest;
        bool written;
        std::vector<TallyLine> after;
    };
    // With a line dated now - day + 1 the count goes from 1 to 2; dated now - day it starts again
    // at 1. Counting also replaces the time and the digest. A repeated digest leaves all three as
    // they were, so a rerun neither adds a failure nor prolongs the day.
    const std::vector<Case> cases = {
        {"first failure", {}, digestA, true, {{"2:5020/1.0", 1, now, digestA}}},
        {"counting up",
         {{"2:5020/1.0", 1, now - day + 1, digestB}},
         digestA,
         true,
         {{"2:5020/1.0", 2, now, digestA}}},
        {"a day later: 1 again",
         {{"2:5020/1.0", 2, now - day, digestB}},
         digestA,
         true,
         {{"2:5020/1.0", 1, now, digestA}}},
        {"the request counted last: not again",
         {{"2:5020/1.0", 2, now - 60, digestA}},
         digestA,
         false,
         {{"2:5020/1.0", 2, now - 60, digestA}}},
        {"others keep their lines and order",
         {{"2:5020/7.0", 1, now - 5, digestB}, {"2:5020/1.0", 1, now - 5, digestB}},
         digestA,
         true,
         {{"2:5020/7.0", 1, now - 5, digestB}, {"2:5020/1.0", 2, now, digestA}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kw::BadPasswordTally tally = tallyOf(3, c.before);
        EXPECT_EQ(kw::countBadPassword(tally, "2:5020/1.0", c.digest, now), c.written);
        // Compared as text, which covers each field and the order of the lines.
        EXPECT_EQ(kw::tallyBytes(tally.lines), kw::tallyBytes(c.after));
    }
}

TEST(TallyCounting, AnAddressNoLineCanHoldAndALimitOfZeroCountNothing) {
    kw::BadPasswordTally tally = tallyOf(3, {});
    // Fields are separated by single spaces, so a space inside the address would make a line of
    // five fields that could not be read back.
    EXPECT_FALSE(kw::countBadPassword(tally, "2:5020/1.0 x", digestA, now));
    // The literal is split because a hex escape takes in all hex digits that follow: unsplit, the
    // 1 would become part of \x9b.
    EXPECT_FALSE(kw::countBadPassword(tally,
                                      "2:5020/\x9b"
                                      "1.0",
                                      digestA, now));
    kw::BadPasswordTally off = tallyOf(0, {});
    // This address is a valid one, so it is the limit of 0 that refuses it.
    EXPECT_FALSE(kw::countBadPassword(off, "2:5020/1.0", digestA, now));
    EXPECT_TRUE(tally.lines.empty());
    EXPECT_TRUE(off.lines.empty());
}

TEST(TallyLock, LocksAtTheLimitForADaySaveTheRequestCountedLast) {
    struct Case {
        std::string name;
        std::int32_t limit;
        TallyLine line;
        std::string digest;
        std::optional<std::int32_t> locking;
    };
    // The last counted request is exempt only while the count equals the limit: with limit 3 and
    // its own digest, count 3 gives no lock but count 4 does. Any other request is locked from 3
    // on, until the line is a day old. The result is the count itself, not the limit, as 7 shows.
    const std::vector<Case> cases = {
        {"below the limit", 3, {"2:5020/1.0", 2, now - 60, digestB}, digestA, std::nullopt},
        {"at the limit", 3, {"2:5020/1.0", 3, now - 60, digestB}, digestA, 3},
        {"above it", 3, {"2:5020/1.0", 7, now - 60, digestB}, digestA, 7},
        {"a day later", 3, {"2:5020/1.0", 3, now - day, digestB}, digestA, std::nullopt},
        {"the last second of the day", 3, {"2:5020/1.0", 3, now - day + 1, digestB}, digestA, 3},
        {"the request that reached the limit",
         3,
         {"2:5020/1.0", 3, now - 60, digestA},
         digestA,
         std::nullopt},
        {"a rerun beyond the limit", 3, {"2:5020/1.0", 4, now - 60, digestA}, digestA, 4},
        {"limit 5", 5, {"2:5020/1.0", 4, now - 60, digestB}, digestA, std::nullopt},
        {"limit 5 reached", 5, {"2:5020/1.0", 5, now - 60, digestB}, digestA, 5},
        {"no limit", 0, {"2:5020/1.0", 50, now - 60, digestB}, digestA, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kw::BadPasswordTally tally = tallyOf(c.limit, {c.line});
        EXPECT_EQ(kw::lockingCount(tally, "2:5020/1.0", c.digest, now), c.locking);
        // Addresses are compared as exact text: 2:5020/1 does not find the line of 2:5020/1.0.
        EXPECT_EQ(kw::lockingCount(tally, "2:5020/1", c.digest, now), std::nullopt);
    }
}

TEST(TallyClearing, RemovesTheAddressesLineOnly) {
    kw::BadPasswordTally tally =
        tallyOf(3, {{"2:5020/1.0", 3, now, digestA}, {"2:5020/2.0", 1, now, digestB}});
    EXPECT_TRUE(kw::clearTallyLine(tally, "2:5020/1.0"));
    // The line is already gone, so the second call reports that nothing was altered.
    EXPECT_FALSE(kw::clearTallyLine(tally, "2:5020/1.0"));
    EXPECT_EQ(kw::tallyBytes(tally.lines), "2:5020/2.0 1 1800000000 fedcba9876543210\n");
}

TEST(TallyFile, IsReadBesideTheListsTargetAndWrittenDurably) {
    TallyDir dir;
    kwtest::ScratchDir elsewhere;
    const std::string link = elsewhere / "list-link";
    // The settings name a link in another directory, yet the tally is expected beside the file the
    // link points to.
    ASSERT_EQ(::symlink(dir.listPath.c_str(), link.c_str()), 0);
    dir.settings.securityListPath = link;
    kwtest::writeFile(dir.tallyPath, "2:5020/1.0 1 17 0123456789abcdef\nrubbish\n");

    kw::BadPasswordTally tally = dir.read();
    EXPECT_TRUE(tally.kept);
    EXPECT_EQ(tally.path, dir.tallyPath);
    ASSERT_EQ(tally.lines.size(), 1u);

    // The line was last counted at second 17, far more than a day before now, so the count stays 1
    // while time and digest become new.
    kw::countBadPassword(tally, "2:5020/1.0", digestB, now);
    // Drops the calls made while reading, so that the steps below come from writeTally alone.
    kwtest::clearHostCalls();
    kw::writeTally(tally);
    EXPECT_EQ(kwtest::readFile(dir.tallyPath), "2:5020/1.0 1 1800000000 fedcba9876543210\n");
    struct stat info {};
    ASSERT_EQ(::stat(dir.tallyPath.c_str(), &info), 0);
    // The mask removes the file type bits. Only the owner may read or write the new file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Created exclusively under a temporary name, synced, renamed, the
    // directory synced: in that order.
    std::vector<std::string> steps;
    for (const kwtest::HostCall& call : kwtest::hostCalls())
        if (call.operation == "create" || call.operation == "fsync" || call.operation == "rename")
            steps.push_back(call.operation + " " + call.path);
    // The content is synced before the rename, so that a crash cannot leave the final name on an
    // incomplete file; syncing the directory makes the rename itself last.
    ASSERT_EQ(steps.size(), 4u);
    // rfind with position 0 tests for a prefix, as the end of the temporary name is not fixed.
    EXPECT_EQ(steps[0].rfind("create " + dir.dir.path + "/.keywarden-tally-", 0), 0u) << steps[0];
    EXPECT_EQ(steps[1].rfind("fsync " + dir.dir.path + "/.keywarden-tally-", 0), 0u) << steps[1];
    EXPECT_NE(steps[2].find("-> " + dir.tallyPath), std::string::npos) << steps[2];
    EXPECT_EQ(steps[3], "fsync " + dir.dir.path);
    // No temporary file may be left behind.
    EXPECT_EQ(kwtest::fileNames(dir.dir.path),
              (std::vector<std::string>{".keywarden-tally", "passwords.lst"}));
}

TEST(TallyFile, MissingIsEmptyAndALimitOfZeroReadsNothing) {
    TallyDir dir;
    // A tally file that does not exist is no error but an empty tally.
    EXPECT_TRUE(dir.read().lines.empty());
    // Not even a tally that could not be read is looked at.
    kwtest::makeDirectory(dir.tallyPath);
    dir.settings.badPasswordLimit = 0;
    // The first read did look for the tally, so its calls must be forgotten before the second one.
    kwtest::clearHostCalls();
    const kw::BadPasswordTally tally = dir.read();
    EXPECT_FALSE(tally.kept);
    for (const kwtest::HostCall& call : kwtest::hostCalls())
        EXPECT_EQ(call.path.find(".keywarden-tally"), std::string::npos) << call.operation;
}

TEST(TallyFile, OneThatIsNoRegularFileOrCannotBeReadEndsTheRun) {
    {
        SCOPED_TRACE("a FIFO, never waited for");
        TallyDir dir;
        // A plain open for reading would block on a FIFO until a writer came, and the test would
        // hang.
        ASSERT_EQ(::mkfifo(dir.tallyPath.c_str(), 0600), 0);
        expectFailure(dir, 5, "open " + dir.tallyPath);
    }
    {
        SCOPED_TRACE("a directory");
        TallyDir dir;
        kwtest::makeDirectory(dir.tallyPath);
        expectFailure(dir, 5, "open " + dir.tallyPath);
    }
    // A failing open and a failing read are reported alike, with number 5 and the location "open".
    for (const auto& [operation, osError] :
         std::vector<std::pair<std::string, int>>{{"open", EACCES}, {"read", EIO}}) {
        SCOPED_TRACE(operation);
        TallyDir dir;
        kwtest::writeFile(dir.tallyPath, "2:5020/1.0 1 17 0123456789abcdef\n");
        kwtest::injectFault(operation, ".keywarden-tally", 0, osError);
        expectFailure(dir, 5, "open " + dir.tallyPath);
        // Faults outlive the TallyDir. Without this the open fault would still be set in the round
        // that is meant to fail at reading.
        kwtest::clearFaults();
    }
}
