// SPDX-License-Identifier: MIT
// An AFTER_CHANGE command that never ends: the real robot, real time. The
// run gives up on it after its 60 seconds, ends with 1 and frees its locks,
// and the next run tells the list's readers.
#include "support/command_run.h"
#include "support/fts_message.h"
#include "support/log_lines.h"
#include "support/node_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Probes the lock by taking it: flock works on a directory opened read-only, and closing the
// descriptor gives the lock back, so a probe leaves nothing held. A directory that cannot be
// opened counts as not free, which makes the caller's expectation fail rather than pass unnoticed.
bool lockIsFree(const std::string& directory) {
    const int opened = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0)
        return false;
    // LOCK_NB makes a lock that is still held show up as false at once; without it the test itself
    // would hang.
    const bool free = ::flock(opened, LOCK_EX | LOCK_NB) == 0;
    ::close(opened);
    return free;
}

} // namespace

TEST(HangingAfterChange, IsEndedAfter60SecondsAndTheNextRunReloads) {
    kwtest::NodeDir node;
    const std::string listPath = node.root / "mailer.lst";
    const std::string marker = node.root / ".keywarden-reload-due";
    const std::string trace = node.root / "ran";
    kwtest::writeFile(listPath, "2:5020/1.0 OLD\r\n");
    kwtest::writeFile(node.robotDir + "/ok.txt", "Changed.\r\n");
    // Rewrites the whole configuration, so that the two runs differ in nothing but their
    // AFTER_CHANGE command.
    const auto configure = [&](const std::string& afterChange) {
        node.writeConfig(node.standardConfig(listPath, "CFG_TYPE=MAIL\r\n"
                                                       "ROBOT_ADDRESS=2,2:5020/9\r\n"
                                                       "OK_ANSWER=ok.txt\r\n"
                                                       "AFTER_CHANGE=" +
                                                           afterChange + "\r\n"));
    };
    // It ignores SIGTERM too: only SIGKILL ends it.
    configure("trap '' TERM; while :; do sleep 1; done");
    kwtest::RequestFields fields;
    fields.subject = "OLD,NEW";
    kwtest::writeFile(node.netmailDir + "/2.msg", kwtest::requestMessage(fields));

    kwtest::CommandSetup setup;
    setup.workingDirectory = node.root.path;
    const auto start = std::chrono::steady_clock::now();
    const auto hung = kwtest::runCommand({node.program}, setup);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(hung.exitCode, 1);
    // Ten seconds of slack cover the rest of the run, including ending a command that ignores
    // SIGTERM.
    EXPECT_LT(took, std::chrono::seconds(70));
    EXPECT_GE(took, std::chrono::seconds(60));
    const std::string block = kwtest::block;
    const std::string timedOut = " " + block + " AFTER_CHANGE did not end within 60 seconds";
    const auto lines = kwtest::outputLines(hung.out);
    // Must be an ASSERT: the two lines below index back from the end and would underflow on
    // shorter output.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], " " + block + " Running AFTER_CHANGE");
    EXPECT_EQ(lines[lines.size() - 2], timedOut);
    EXPECT_EQ(hung.out.find("ended by signal"), std::string::npos);
    EXPECT_NE(kwtest::readFile(node.logPath).find(timedOut), std::string::npos);
    // The marker outlives the failed command, which is how the next run knows that a reload is
    // still due.
    EXPECT_TRUE(kwtest::exists(marker));
    EXPECT_TRUE(lockIsFree(node.robotDir));
    EXPECT_TRUE(lockIsFree(node.netmailDir));
    EXPECT_TRUE(lockIsFree(node.root.path));

    configure("echo ran >> " + trace);
    // No request was added since the first run. The command appends to the trace, so a second
    // execution would show as a second line.
    const auto next = kwtest::runCommand({node.program}, setup);
    EXPECT_EQ(next.exitCode, 0);
    EXPECT_EQ(kwtest::readFile(trace), "ran\n");
    EXPECT_FALSE(kwtest::exists(marker));
}
