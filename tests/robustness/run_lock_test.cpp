// SPDX-License-Identifier: MIT
// One run at a time, and the temporary files of killed runs.

#include "node_checks.h"
#include "scenarios.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using namespace kwrobust;

// Holds the lock a run takes, as a working run would.
struct HeldLock {
    // Closing this descriptor gives the lock back, so it stays open as long as the struct lives.
    int fd;
    explicit HeldLock(const std::string& directory)
        : fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY)) {
        // LOCK_NB makes a lock already taken fail the test at once instead of hanging it. A failed
        // open is reported here too: fd is then -1 and flock returns -1.
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    }
    ~HeldLock() { ::close(fd); }
};

// Eight lowercase hex digits stand between the prefix and .tmp; two of the foreign names below
// come close but miss that form, one by XYZ, one by its uppercase digits.
const std::vector<std::string> staleAnswers = {".keywarden-answer-0badf00d.tmp",
                                               ".keywarden-answer-12345678.tmp"};
const std::string staleList = ".keywarden-list-cafe0123.tmp";
// Not the robot's own: never touched.
const std::vector<std::string> foreign = {"keyswap.tmp", ".keywarden-answer-XYZ.tmp",
                                          ".keywarden-answer-0BADF00D.tmp", "notes.tmp"};

// Puts the foreign names in both directories, so that cleaning either one is checked. Call it
// before stateOf when the leftovers should be part of the snapshot.
void plantLeftovers(const RobotNode& node) {
    for (const std::string& name : staleAnswers)
        kwtest::writeFile(node.netmailDir + "/" + name, "half an answer");
    kwtest::writeFile(node.mailerDir + "/" + staleList, "half a list");
    for (const std::string& name : foreign) {
        kwtest::writeFile(node.netmailDir + "/" + name, "someone's");
        kwtest::writeFile(node.mailerDir + "/" + name, "someone's");
    }
}

// Held by another robot: its program directory, or the netmail or list
// directory it shares with this one; not waited for (LOCK_WAIT=0), or held
// past the wait.
TEST(RunLock, ARunThatFindsALockTakenEndsWith75AndTouchesNothing) {
    for (const int heldDirectory : {0, 1, 2})
        for (const bool existingLog : {false, true}) {
            Scenario scenario = busyNode(4);
            scenario.existingLog = existingLog;
            // The log flag also picks the wait, 1 with an existing log and 0 without, so the six
            // runs try each directory both ways.
            scenario.lockWait = existingLog ? "1" : "0";
            RobotNode node(scenario, KEYWARDEN_PRODUCT_BINARY);
            plantLeftovers(node);
            // Taken after planting: equal states then also prove that a refused run removes no
            // leftovers.
            const NodeState before = stateOf(node);
            const std::string directories[] = {node.robotDir, node.netmailDir, node.mailerDir};
            // Index 0 is the robot's directory, 1 the netmail and 2 the mailer directory. Declared
            // after node, so the lock is released before node is destroyed.
            HeldLock held(directories[heldDirectory]);
            RunOptions options;
            options.fixedClock = false;
            const auto start = std::chrono::steady_clock::now();
            const RunResult result = runRobot(node, options);
            const auto took = std::chrono::steady_clock::now() - start;
            EXPECT_EQ(result.exitCode, 75);
            if (existingLog) {
                // With a wait of 1 the run must last at least a second; with 0 it must end in
                // under a second, process start included.
                EXPECT_GE(took, std::chrono::seconds(1));
            } else {
                EXPECT_LT(took, std::chrono::seconds(1));
            }
            const std::vector<std::string> lines = kwtest::outputLines(result.output);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), "Another run of this robot is working (" + node.robotDir +
                                        "); try again later.");
            // Nothing but the banner and the configuration report before it.
            EXPECT_EQ(lines.size(), 8u) << result.output;
            const NodeState after = stateOf(node);
            EXPECT_EQ(after.list, before.list);
            EXPECT_EQ(after.log, before.log);
            EXPECT_EQ(after.netmail, before.netmail);
            EXPECT_EQ(after.mailerFiles, before.mailerFiles);
        }
}

TEST(RunLock, TheLockIsTheDirectoryItselfAndNoFileIsMade) {
    Scenario scenario = busyNode(2);
    scenario.existingLog = false;
    RobotNode node(scenario, KEYWARDEN_PRODUCT_BINARY);
    const std::vector<std::string> before = kwtest::fileNames(node.robotDir);
    RunOptions options;
    options.fixedClock = false;
    ASSERT_EQ(runRobot(node, options).exitCode, 0);
    std::vector<std::string> expected = before;
    expected.push_back("keywarden.log");
    // push_back puts the log last, while the comparison needs sorted names. A lock file left by
    // the run would show up as one name too many.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kwtest::fileNames(node.robotDir), expected);
    // Released with the process: the next run works.
    EXPECT_EQ(runRobot(node, options).exitCode, 0);
}

TEST(StaleTemporaries, ARunWithTheLockRemovesOnlyTheRobotsOwnLeftovers) {
    RobotNode node(busyNode(3), KEYWARDEN_PRODUCT_BINARY);
    plantLeftovers(node);
    RunOptions options;
    options.fixedClock = false;
    ASSERT_EQ(runRobot(node, options).exitCode, 0);
    for (const std::string& name : staleAnswers)
        EXPECT_FALSE(kwtest::exists(node.netmailDir + "/" + name)) << name;
    EXPECT_FALSE(kwtest::exists(node.mailerDir + "/" + staleList));
    for (const std::string& name : foreign) {
        // The text is compared, not just the existence, so a file that was emptied or rewritten
        // also fails.
        EXPECT_EQ(kwtest::readFile(node.netmailDir + "/" + name), "someone's") << name;
        EXPECT_EQ(kwtest::readFile(node.mailerDir + "/" + name), "someone's") << name;
    }
}

TEST(StaleTemporaries, AListReachedThroughALinkIsCleanedBesideItsTarget) {
    RobotNode node(busyNode(1), KEYWARDEN_PRODUCT_BINARY);
    plantLeftovers(node);
    // The configuration names a link in the robot directory.
    const std::string link = node.robotDir + "/passwords.lst";
    ASSERT_EQ(::symlink(node.listPath.c_str(), link.c_str()), 0);
    std::string config = kwtest::readFile(node.robotDir + "/keyswap.cfg");
    // The path must be in the configuration: otherwise find gives npos and replace throws
    // std::out_of_range.
    config.replace(config.find(node.listPath), node.listPath.size(), link);
    kwtest::writeFile(node.robotDir + "/keyswap.cfg", config);
    // This name has the form of a list leftover but lies beside the link; it must survive, while
    // staleList beside the target must go.
    kwtest::writeFile(node.robotDir + "/.keywarden-list-00000000.tmp", "not beside the list");
    RunOptions options;
    options.fixedClock = false;
    ASSERT_EQ(runRobot(node, options).exitCode, 0);
    EXPECT_FALSE(kwtest::exists(node.mailerDir + "/" + staleList));
    EXPECT_TRUE(kwtest::exists(node.robotDir + "/.keywarden-list-00000000.tmp"));
}

} // namespace
