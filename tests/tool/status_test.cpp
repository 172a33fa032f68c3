// SPDX-License-Identifier: MIT
#include "msgstore/answer_staging.h"
#include "platform/clock.h"
#include "support/fts_message.h"
#include "support/tree_snapshot.h"
#include "tool/robot_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using kwtest::RobotDir;

namespace {

// Checks the status and unlock commands against robot directories put into chosen states. A test
// writes a tally, staged answers, requests or settings into a fresh RobotDir, or holds a directory
// lock, then runs the tool and compares its exit code, its text and the files left behind. Status
// must report without changing a file; unlock may rewrite the tally, but only when it removes
// something. Tally times are reckoned from the current clock, because a lockout lasts 24 hours
// from the time in the entry.
bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Stands in both tally lines and staged answer names. In the latter it belongs to no stored
// request, which the case of the orphaned answer relies on.
const std::string someDigest = "00000000deadbeef";

std::string tallyOf(const RobotDir& robot) {
    return robot.dir + "/.keywarden-tally";
}

// Builds one line of the tally: address, count, time in seconds and digest, parted by single
// spaces, as in "2:5020/1.0 3 1700000000 00000000deadbeef". The address is written with its point,
// .0 for the node itself.
std::string tallyLine(const std::string& address, int count, long long last) {
    return address + " " + std::to_string(count) + " " + std::to_string(last) + " " + someDigest +
           "\n";
}

long long secondsNow() {
    return static_cast<long long>(std::time(nullptr));
}

// A request to the robot of RobotDir (2:5020/9.1) from 2:5020/NODE.
void writeRequest(const RobotDir& robot, const std::string& name, int node) {
    kwtest::RequestFields fields;
    fields.subject = "old,new";
    fields.node = node;
    fields.robotPoint = 1;
    kwtest::writeFile(robot.netmail + "/" + name, kwtest::requestMessage(fields));
}

} // namespace

TEST(ToolStatus, AQuietNodeNeedsNothingAndNothingChanges) {
    RobotDir robot;
    // Taken after init has filled the directory, so the comparison at the end sees only what
    // status itself did.
    const auto before = kwtest::treeSnapshot(robot.root.path);
    const auto result = kwtest::runTool({"status", robot.dir});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");
    for (const std::string& line : std::vector<std::string>{
             "Run: none is working now\n", "Links: 1 in the list " + robot.list + "\n",
             "Bad passwords (3 bad passwords within 24 hours lock a link's changes out), tally " +
                 tallyOf(robot) + ":\n  none\n",
             "Staged answers: 0\n", "Requests waiting in " + robot.netmail + "/: 0\n",
             "Nothing needs the operator.\n"})
        EXPECT_TRUE(holds(result.out, line)) << line << "\n" << result.out;
    EXPECT_EQ(kwtest::treeSnapshot(robot.root.path), before);
}

// What status shows of each thing, and whether it needs the operator (2) or
// not (0). Waiting requests are normal.
TEST(ToolStatus, ShowsEachThingAndWhetherItNeedsTheOperator) {
    // Read once and captured by the cases, so that the times in the tally and the times expected
    // in the output come from the same second.
    const long long now = secondsNow();
    struct Case {
        std::string name;
        std::function<void(const RobotDir&)> setUp;
        std::vector<std::string> shown;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {"a link locked out",
         [&](const RobotDir& robot) {
             // With a limit of 3 and a window of 86400 seconds, the first entry is locked until
             // now + 86340. The second is in the window but below the limit. The third has a count
             // of 5, yet its window ended at now - 3600, so it no longer locks; both count and age
             // decide.
             kwtest::writeFile(tallyOf(robot), tallyLine("2:5020/1.0", 3, now - 60) +
                                                   tallyLine("2:5020/2.0", 1, now - 60) +
                                                   tallyLine("2:5020/3.0", 5, now - 90000));
         },
         {"  2:5020/1.0  3 bad passwords, locked until " + kw::localMinuteText(now - 60 + 86400) +
              " (keywarden-tool unlock 2:5020/1.0)\n",
          "  2:5020/2.0  1 bad password, not locked, counted until " +
              kw::localMinuteText(now - 60 + 86400) + "\n",
          "  2:5020/3.0  5 bad passwords, not locked, no longer counted since " +
              kw::localMinuteText(now - 90000 + 86400) + "\n",
          "Needs the operator: 2:5020/1.0 is locked out.\n"},
         2},
        {"counted, not locked",
         [&](const RobotDir& robot) {
             // One below the limit of 3, which shows that the lock starts at the limit and not
             // before it.
             kwtest::writeFile(tallyOf(robot), tallyLine("2:5020/1.0", 2, now - 60));
         },
         {"  2:5020/1.0  2 bad passwords, not locked", "Nothing needs the operator.\n"},
         0},
        {"a higher limit",
         [&](const RobotDir& robot) {
             robot.appendConfig("BAD_PASSWORD_LIMIT=5\n");
             // The same count and age that lock the link in the first case; only the raised limit
             // makes the difference.
             kwtest::writeFile(tallyOf(robot), tallyLine("2:5020/1.0", 3, now - 60));
         },
         {"Bad passwords (5 bad passwords within", "  2:5020/1.0  3 bad passwords, not locked"},
         0},
        {"no limit",
         [&](const RobotDir& robot) {
             robot.appendConfig("BAD_PASSWORD_LIMIT=0\n");
             // A directory in place of the tally makes status end with 1 in
             // WhatCannotBeReadEndsItWithOne. Exit code 0 here therefore shows that a limit of 0
             // keeps status from reading it.
             kwtest::makeDirectory(tallyOf(robot)); // not even looked at
         },
         {"Bad passwords: not counted (BAD_PASSWORD_LIMIT=0)\n"},
         0},
        {"a reload due",
         [](const RobotDir& robot) {
             robot.setConfigLine("AFTER_CHANGE", "AFTER_CHANGE=true");
             kwtest::writeFile(robot.dir + "/.keywarden-reload-due", "");
         },
         {"Reload: due", "Needs the operator: the reload is due.\n"},
         2},
        {"an answer staged for a request that is gone",
         [](const RobotDir& robot) {
             // No 5.msg is written, so the staged name points to a request that does not exist.
             // That alone turns the exit code to 2.
             kwtest::writeFile(robot.netmail + "/" + kw::stagedAnswerName(someDigest, "5.msg"),
                               "answer");
         },
         {"Staged answers: 1\n  .keywarden-answer-00000000deadbeef-5.msg.tmp: its request "
          "5.msg is gone; the next run sends this answer\n",
          "Needs the operator: an answer waits staged for a request that is gone.\n"},
         2},
        {"an answer staged for a request that waits",
         [](const RobotDir& robot) {
             // The request has to be stored first: the digest is taken from the file on disk and
             // then goes into the name of the staged answer, which ties the two together.
             writeRequest(robot, "5.msg", 1);
             const std::string digest = kw::storedMessageDigest(robot.netmail + "/5.msg");
             kwtest::writeFile(robot.netmail + "/" + kw::stagedAnswerName(digest, "5.msg"),
                               "answer");
         },
         {"its request 5.msg waits; the next run judges it again\n",
          "Nothing needs the operator.\n"},
         0},
        {"requests waiting",
         [](const RobotDir& robot) {
             writeRequest(robot, "5.msg", 1);
             // Node 4 has no entry in the list, whose one link is 2:5020/1.0. Its request is still
             // counted and shown, and does not call for the operator.
             writeRequest(robot, "6.msg", 4);
         },
         {"Requests waiting in ", ": 2\n", "  5.msg from 2:5020/1.0\n", "  6.msg from 2:5020/4.0\n",
          "Nothing needs the operator.\n"},
         0},
        {"a run at work",
         [](const RobotDir&) {},
         {"Run: a run of the robot is working now\n", "Nothing needs the operator.\n"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RobotDir robot;
        c.setUp(robot);
        // A flock belongs to the open file description, so the tool's own open of the directory
        // meets it as another process's lock would. O_CLOEXEC keeps the child from inheriting this
        // descriptor, and the descriptor stays open until the tool has ended.
        const int held = ::open(robot.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The case is picked by its name, because setUp has no way to hand back a lock that must
        // last through the run. Renaming the case means changing this line too.
        if (c.name == "a run at work") {
            ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        }
        // Taken after setUp, so the files a case adds are part of the expected state.
        const auto before = kwtest::treeSnapshot(robot.root.path);
        const auto result = kwtest::runTool({"status", robot.dir});
        ::close(held);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        for (const std::string& part : c.shown)
            EXPECT_TRUE(holds(result.out, part)) << part << "\n" << result.out;
        EXPECT_EQ(kwtest::treeSnapshot(robot.root.path), before);
    }
}

TEST(ToolStatus, WhatCannotBeReadEndsItWithOne) {
    struct Case {
        std::string name;
        std::function<void(const RobotDir&)> setUp;
        std::string complaint;
    };
    // Each case spoils one thing in an otherwise working directory, and the complaint must name
    // it. The FIFO has no writer, so an ordinary blocking open for reading would hang there; the
    // test ends only if the tool avoids that. An empty replacement removes the NETMAIL line
    // altogether.
    const std::vector<Case> cases = {
        {"no keyswap.cfg", [](const RobotDir& robot) { ::unlink(robot.config.c_str()); },
         "keyswap.cfg"},
        {"a FIFO for a tally",
         [](const RobotDir& robot) { ::mkfifo(tallyOf(robot).c_str(), 0600); }, ".keywarden-tally"},
        {"a directory for a tally",
         [](const RobotDir& robot) { kwtest::makeDirectory(tallyOf(robot)); }, ".keywarden-tally"},
        {"no list", [](const RobotDir& robot) { ::unlink(robot.list.c_str()); }, "passwords.lst"},
        {"no NETMAIL", [](const RobotDir& robot) { robot.setConfigLine("NETMAIL", ""); },
         "names no netmail directory (NETMAIL)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RobotDir robot;
        c.setUp(robot);
        const auto result = kwtest::runTool({"status", robot.dir});
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        EXPECT_TRUE(holds(result.err, c.complaint)) << result.err;
    }
}

TEST(ToolUnlock, RemovesTheAddressMatchedAsTheRobotMatchesASender) {
    const long long now = secondsNow();
    RobotDir robot;
    // What must remain after the first unlock: the other entries in their old order. The line that
    // is no tally entry is missing here, since the rewrite drops it as well.
    const std::string others =
        tallyLine("2:5020/7.0", 1, now - 5) + tallyLine("2:5020/2.0", 3, now);
    kwtest::writeFile(tallyOf(robot), tallyLine("2:5020/7.0", 1, now - 5) +
                                          tallyLine("2:5020/1.0", 3, now) + "not a tally line\n" +
                                          tallyLine("2:5020/2.0", 3, now));
    // Given without a point, the address must match the entry 2:5020/1.0.
    const auto result = kwtest::runTool({"unlock", "2:5020/1", robot.dir});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "Removed 2:5020/1.0 (3 bad passwords) from the tally " + tallyOf(robot) + ".\n");
    EXPECT_EQ(kwtest::readFile(tallyOf(robot)), others);
    struct stat info {};
    ASSERT_EQ(::stat(tallyOf(robot).c_str(), &info), 0);
    // The rewritten tally must be readable and writable by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The tally's own name has no hyphen after "tally", so this finds only leftover files whose
    // names extend it.
    for (const std::string& name : kwtest::fileNames(robot.dir))
        EXPECT_EQ(name.find(".keywarden-tally-"), std::string::npos) << name;

    // Works on what the first unlock left: the two entries are reported in file order, and the
    // tally stays as an empty file instead of being deleted.
    const auto all = kwtest::runTool({"unlock", "--all", robot.dir});
    EXPECT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(all.out, "Removed 2:5020/7.0 (1 bad password) from the tally " + tallyOf(robot) +
                           ".\nRemoved 2:5020/2.0 (3 bad passwords) from the tally " +
                           tallyOf(robot) + ".\n");
    EXPECT_EQ(kwtest::readFile(tallyOf(robot)), "");
}

TEST(ToolUnlock, AnAddressNotInTheTallyIsAnErrorAndAnEmptyTallyNeedsNothing) {
    const long long now = secondsNow();
    RobotDir robot;
    {
        SCOPED_TRACE("no tally at all");
        const auto all = kwtest::runTool({"unlock", "--all", robot.dir});
        EXPECT_EQ(all.exitCode, 0) << all.err;
        EXPECT_EQ(all.out,
                  "The tally " + tallyOf(robot) + " holds no address; nothing to remove.\n");
        // Neither form of unlock may create a tally as a side effect. They differ in the exit
        // code: --all with nothing to remove succeeds, while a named address that is not found
        // gives 1.
        EXPECT_FALSE(kwtest::exists(tallyOf(robot)));
        EXPECT_EQ(kwtest::runTool({"unlock", "2:5020/1", robot.dir}).exitCode, 1);
        EXPECT_FALSE(kwtest::exists(tallyOf(robot)));
    }
    const std::string tally = tallyLine("2:5020/1.0", 3, now);
    kwtest::writeFile(tallyOf(robot), tally);
    struct stat before {};
    ASSERT_EQ(::stat(tallyOf(robot).c_str(), &before), 0);
    // An absent node, a point of a node that is in the tally, and a text that is no address. The
    // second shows that 2:5020/1.5 does not match 2:5020/1.0; all three get the same answer.
    for (const char* address : {"2:5020/2", "2:5020/1.5", "garbage"}) {
        SCOPED_TRACE(address);
        const auto result = kwtest::runTool({"unlock", address, robot.dir});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(
            holds(result.err, "is not in the tally " + tallyOf(robot) + "; nothing is changed"))
            << result.err;
        struct stat after {};
        ASSERT_EQ(::stat(tallyOf(robot).c_str(), &after), 0);
        // Equal contents could also come from a rewrite; the unchanged inode number shows that the
        // file was not replaced by a new one.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(kwtest::readFile(tallyOf(robot)), tally);
    }
    EXPECT_EQ(kwtest::runTool({"unlock"}).exitCode, 64);
    EXPECT_EQ(kwtest::runTool({"unlock", "2:5020/1", robot.dir, "extra"}).exitCode, 64);
}

// Unlock waits for a run's locks as a run does (LOCK_WAIT), and ends with 75
// when they stay busy.
TEST(ToolUnlock, WaitsForTheLocksAsARunDoesAndEndsWith75WhenTheyStayBusy) {
    for (const bool released : {false, true}) {
        SCOPED_TRACE(released ? "released after a second" : "held");
        RobotDir robot;
        // With 0 the tool gives up while the lock is held; 20 leaves ample room for the lock to be
        // let go after one second.
        robot.appendConfig(released ? "LOCK_WAIT=20\n" : "LOCK_WAIT=0\n");
        const std::string tally = tallyLine("2:5020/1.0", 3, secondsNow());
        kwtest::writeFile(tallyOf(robot), tally);
        // The lock is on the netmail directory here, not on the robot directory as in the status
        // case of a run at work.
        const int held = ::open(robot.netmail.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        // Stays without a thread in the held case, where join would throw. It is started only
        // after the ASSERT above, since returning from the test with a joinable thread would end
        // the process.
        std::thread release;
        if (released)
            release = std::thread([held] {
                // The sleep lets the tool start and meet the busy lock. Closing the only
                // descriptor then releases the flock, so in this case the main thread must not
                // close it again.
                std::this_thread::sleep_for(std::chrono::seconds(1));
                ::close(held);
            });
        const auto result = kwtest::runTool({"unlock", "2:5020/1", robot.dir});
        if (released)
            release.join();
        else
            ::close(held);
        if (released) {
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(kwtest::readFile(tallyOf(robot)), "");
        } else {
            EXPECT_EQ(result.exitCode, 75);
            EXPECT_TRUE(holds(result.err, "is working; try again")) << result.err;
            // Giving up must leave the tally as it was, with the link still locked out.
            EXPECT_EQ(kwtest::readFile(tallyOf(robot)), tally);
        }
    }
}
