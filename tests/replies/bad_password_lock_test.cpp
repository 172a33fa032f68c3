// SPDX-License-Identifier: MIT
#include "outcome_node.h"

#include <gtest/gtest.h>

#include "msgstore/answer_staging.h"
#include "support/host_faults.h"
#include "support/tree_snapshot.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using kwtest::block;
using kwtest::OutcomeNode;
using kwtest::RequestFields;

namespace {

// The two passwords differ on purpose: a change also changes the addresses that share the old
// password, so with equal ones a change by 2:5020/1.0 would rewrite the other line too.
const std::string twoLinks = "2:5020/1.0           OLD\r\n"
                             "2:5020/2.0           OTHER\r\n";
const std::string deleted = "  " + block + " Message deleted";
const std::string found = "  $ Found Message from 2:5020/1.0";
const std::string locked = "  ! Address(2:5020/1.0) locked after 3 bad passwords; not answered";
// Seconds in a day, 86400, the unit in which the tally keeps its times.
constexpr long long day = 24 * 60 * 60;

// A request from 2:5020/NODE with that subject; the body tells one request
// from another, so each has its own digest.
RequestFields request(const std::string& subject, int node = 1, const std::string& body = "") {
    RequestFields fields;
    fields.subject = subject;
    fields.node = node;
    fields.body = "Please change it." + body + "\r";
    return fields;
}

// The tally lies beside the password list, which OutcomeNode keeps in the robot's directory. A
// test that moves the list has to build the path itself.
std::string tallyPath(const OutcomeNode& node) {
    return node.node.robotDir + "/.keywarden-tally";
}

// Call this while the request still lies in the netmail directory, since a run deletes it. The
// digest comes from the robot's own function, so the tests check which message was recorded and
// not how its digest is computed.
std::string digestOf(const OutcomeNode& node, const std::string& name) {
    return kw::storedMessageDigest(node.node.netmailDir + "/" + name);
}

// Whole seconds since the epoch, to compare with the LAST field of a tally line.
long long secondsNow() {
    return static_cast<long long>(std::time(nullptr));
}

// One line of the tally: the sender, its number of counted bad passwords, the time of the last one
// in epoch seconds, and the digest of the request counted last, by which the robot knows that
// request again.
struct Tallied {
    std::string address;
    int count = 0;
    long long last = 0;
    std::string digest;
};

// The tally's lines; each must read "ADDRESS COUNT LAST DIGEST" with LF.
std::vector<Tallied> tallyLines(const OutcomeNode& node) {
    std::vector<Tallied> lines;
    const std::string bytes = kwtest::readFile(tallyPath(node));
    // An empty tally is accepted and gives no lines. One with content has to end with LF, so its
    // last line is closed like the others.
    EXPECT_TRUE(bytes.empty() || bytes.back() == '\n');
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\n', start);
        // The fields are separated by blanks, so stream extraction splits them; the address holds
        // none and comes out whole.
        std::istringstream fields(bytes.substr(start, end - start));
        Tallied line;
        fields >> line.address >> line.count >> line.last >> line.digest;
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Builds a line in the form tallyLines reads, with its LF, so a test can plant a tally before a
// run and compare the file byte for byte after it. For example, count 3 and time 1000 for
// 2:5020/1.0 give "2:5020/1.0 3 1000 " and then the digest.
std::string tallyLine(const std::string& address, int count, long long last,
                      const std::string& digest) {
    return address + " " + std::to_string(count) + " " + std::to_string(last) + " " + digest + "\n";
}

// Planted as the digest of some earlier request, so that the request under test is taken for a new
// one and counted.
const std::string otherDigest = "00000000deadbeef";

// Counts lines and not occurrences: a line that holds the text twice adds one.
int eventsHolding(const OutcomeNode::Outcome& outcome, const std::string& text) {
    int count = 0;
    for (const std::string& line : outcome.consoleEvents)
        count += line.find(text) != std::string::npos;
    return count;
}

} // namespace

// Each case plants a tally, runs one bad password from 2:5020/1.0 and reads the tally back. The
// console must look the same in all of them, because the count stays within the limit and shows
// only in the file.
TEST(BadPasswordTally, CountsTheFirstFailureAndUpWithinADayAndStartsAgainAfterIt) {
    struct Case {
        std::string name;
        std::string before; // the tally before the run ("" : none)
        int countAfter;
    };
    const long long now = secondsNow();
    // A failure 3600 seconds old still counts, so 1 becomes 2. One that is 86400 + 5 seconds old
    // is out of the day, so the planted 2 is dropped and the count is 1, where carrying on would
    // give 3. The clock only adds to that age before the robot reads it, so the five seconds keep
    // the case clear of the border.
    const std::vector<Case> cases = {
        {"first failure", "", 1},
        {"counting up", tallyLine("2:5020/1.0", 1, now - 3600, otherDigest), 2},
        {"a day later", tallyLine("2:5020/1.0", 2, now - day - 5, otherDigest), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutcomeNode node;
        // The first case starts with no tally file at all, so the run has to create it.
        if (!c.before.empty())
            kwtest::writeFile(tallyPath(node), c.before);
        node.writeRequest("1.msg", request("wrong,NewPass"));
        // Taken before the run, because the run deletes 1.msg.
        const std::string digest = digestOf(node, "1.msg");
        // This time and the one read after the run enclose the moment the robot noted, so LAST can
        // be checked without knowing it exactly.
        const long long before = secondsNow();
        const OutcomeNode::Outcome outcome = node.run();
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(
            outcome.consoleEvents,
            (std::vector<std::string>{found, "  - Bad password(********) for 2:5020/1.0", deleted,
                                      "  + Created answer message(2.msg)", "= Done, good bye."}));
        const std::vector<Tallied> lines = tallyLines(node);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].address, "2:5020/1.0");
        EXPECT_EQ(lines[0].count, c.countAfter);
        EXPECT_GE(lines[0].last, before);
        EXPECT_LE(lines[0].last, secondsNow());
        EXPECT_EQ(lines[0].digest, digest);
        // The permission bits are checked in every case, so the owner-only mode must hold for a
        // tally the run created as well as for one that stood there before.
        struct stat info {};
        ASSERT_EQ(::stat(tallyPath(node).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

// Each limit: that many bad passwords are answered and the others deleted
// unanswered; then a request with the right old password is deleted
// unanswered too and changes nothing. With 0 every one is answered and no
// tally is written at all.
TEST(BadPasswordTally, LocksTheSenderAtTheLimitDeletingItsRequestsUnanswered) {
    for (const std::string& limit : {std::string(""), std::string("5"), std::string("0")}) {
        SCOPED_TRACE("limit " + (limit.empty() ? "not set" : limit));
        // Six bad passwords are sent. Without a setting the limit is 3, so three are answered and
        // three are locked out; with 5 it is five and one; 0 turns the lock off and all six are
        // answered.
        const int answered = limit.empty() ? 3 : limit == "0" ? 6 : 5;
        const std::string lockLine = "  ! Address(2:5020/1.0) locked after " +
                                     std::to_string(answered) + " bad passwords; not answered";
        OutcomeNode node(twoLinks, limit.empty() ? "" : "BAD_PASSWORD_LIMIT=" + limit + "\r\n");
        // Both the password and the body carry k, so the six requests have six digests. Equal ones
        // would count as the same request found again and would not raise the count.
        for (int k = 1; k <= 6; ++k)
            node.writeRequest(
                std::to_string(k) + ".msg",
                request("wrong" + std::to_string(k) + ",NewPass", 1, std::to_string(k)));
        // Another link's bad password is counted on its own.
        node.writeRequest("7.msg", request("wrong,NewPass", 2));
        const OutcomeNode::Outcome outcome = node.run();
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(eventsHolding(outcome, "- Bad password(********) for 2:5020/1.0"), answered);
        EXPECT_EQ(eventsHolding(outcome, lockLine), 6 - answered);
        EXPECT_EQ(eventsHolding(outcome, "- Bad password(********) for 2:5020/2.0"), 1);
        // All seven requests are deleted, whether they were answered or locked out.
        EXPECT_EQ(eventsHolding(outcome, "Message deleted"), 7);
        // With the requests gone, only answers are left: without a setting that is 3 for the first
        // link and 1 for the second, so 4.
        EXPECT_EQ(outcome.netmail.size(), static_cast<std::size_t>(answered + 1));
        EXPECT_EQ(eventsHolding(outcome, "Created answer message"), answered + 1);

        const std::size_t answers = outcome.netmail.size();
        // The number lies well above those of the answers from the first run, so the request
        // overwrites none of them.
        node.writeRequest("100.msg", request("old,NewPass"));
        // A second run of the robot, so the lock it meets can only come from the tally file.
        const OutcomeNode::Outcome right = node.run();
        EXPECT_EQ(right.exitCode, 0);
        // With the lock off, the right password works after six wrong ones. The changed line moves
        // to the end of the list, behind 2:5020/2.0.
        if (limit == "0") {
            EXPECT_EQ(eventsHolding(right, "has changed to"), 1);
            EXPECT_FALSE(kwtest::exists(tallyPath(node)));
            EXPECT_EQ(kwtest::readFile(node.listPath),
                      "2:5020/2.0           OTHER\r\n2:5020/1.0           NEWPASS\r\n");
            continue;
        }
        // The lock is looked at before the password is judged: there is neither a change line nor
        // an answer, although the old password is right.
        EXPECT_EQ(right.consoleEvents,
                  (std::vector<std::string>{found, lockLine, deleted, "= Done, good bye."}));
        EXPECT_EQ(right.netmail.size(), answers);
        // The lock is logged as the console shows it.
        EXPECT_NE(std::find(right.logEvents.begin(), right.logEvents.end(), lockLine.substr(1)),
                  right.logEvents.end());
        // The lock leaves the list as it was, and a locked request does not raise the count. With
        // limit 5, the sixth bad password and the later right one both leave it at 5.
        EXPECT_EQ(kwtest::readFile(node.listPath), twoLinks);
        const std::vector<Tallied> lines = tallyLines(node);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].address, "2:5020/1.0");
        EXPECT_EQ(lines[0].count, answered);
        EXPECT_EQ(lines[1].address, "2:5020/2.0");
        EXPECT_EQ(lines[1].count, 1);
    }
}

TEST(BadPasswordTally, AChangeClearsTheSendersLineAndLeavesTheOthers) {
    const long long now = secondsNow();
    // The expected tally is the planted one without the sender's line. The sender stands between
    // the two others, and these are not in address order, so a sorted or rebuilt file would show
    // in the comparison.
    const std::string others = tallyLine("2:5020/7.0", 2, now - 60, otherDigest) +
                               tallyLine("2:5020/2.0", 1, now - 60, otherDigest);
    struct Case {
        std::string name;
        std::string list;
        std::string subject;
        std::string listAfter;
    };
    // The old password of the second case, "gone", is not in the list, but the new one is. It is
    // reported as a change and so has to clear the sender's line as well.
    const std::vector<Case> cases = {
        {"a change", twoLinks, "old,NewPass",
         "2:5020/2.0           OTHER\r\n2:5020/1.0           NEWPASS\r\n"},
        // The list holds the change already (a rerun): answered as one.
        {"a change already made", "2:5020/1.0           NEWPASS\r\n", "gone,NewPass",
         "2:5020/1.0           NEWPASS\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutcomeNode node(c.list);
        // The sender's count of 2 is one below the limit of 3, so its request is still judged and
        // not locked out.
        kwtest::writeFile(tallyPath(node), tallyLine("2:5020/7.0", 2, now - 60, otherDigest) +
                                               tallyLine("2:5020/1.0", 2, now - 60, otherDigest) +
                                               tallyLine("2:5020/2.0", 1, now - 60, otherDigest));
        node.writeRequest("1.msg", request(c.subject));
        const OutcomeNode::Outcome outcome = node.run();
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(eventsHolding(outcome, "has changed to"), 1);
        EXPECT_EQ(kwtest::readFile(node.listPath), c.listAfter);
        EXPECT_EQ(kwtest::readFile(tallyPath(node)), others);
    }
}

TEST(BadPasswordTally, HelpAndUnlistedSendersAreNeitherCountedNorLocked) {
    const long long now = secondsNow();
    // A count of 3 is the limit when none is set, so a password request from 2:5020/1.0 would be
    // locked out. Its help request must still be answered.
    const std::string tally = tallyLine("2:5020/1.0", 3, now - 60, otherDigest);
    OutcomeNode node("2:5020/1.0           OLD\r\n");
    kwtest::writeFile(tallyPath(node), tally);
    node.writeRequest("1.msg", request("%HELP"));
    // Node 3 is not in the list. It gets the answer for unlisted senders and no tally line, so the
    // file must stay the same to the byte.
    node.writeRequest("3.msg", request("wrong,NewPass", 3));
    const OutcomeNode::Outcome outcome = node.run();
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(eventsHolding(outcome, "  ? Found Help Request from 2:5020/1.0"), 1);
    EXPECT_EQ(eventsHolding(outcome, "  - Address(2:5020/3.0) not found in CFG"), 1);
    EXPECT_EQ(eventsHolding(outcome, "locked"), 0);
    EXPECT_EQ(eventsHolding(outcome, "Created answer message"), 2);
    EXPECT_EQ(kwtest::readFile(tallyPath(node)), tally);
}

// A request counted last, found again (a run stopped before deleting it, or
// the same bytes sent again), is judged and answered, but neither counted
// again nor locked out by its own count.
TEST(BadPasswordTally, TheRequestCountedLastIsNotCountedAgainNorLockedByIt) {
    // Count 2 shows that the request is not counted again, which would make it 3. Count 3 is
    // already the limit and shows that the request is not locked out by the count it caused
    // itself.
    for (const int count : {2, 3}) {
        SCOPED_TRACE(count);
        const long long now = secondsNow();
        OutcomeNode node;
        node.writeRequest("1.msg", request("wrong,NewPass"));
        // The planted digest is that of the waiting request, which marks it as the one counted
        // last.
        const std::string tally = tallyLine("2:5020/1.0", count, now - 60, digestOf(node, "1.msg"));
        kwtest::writeFile(tallyPath(node), tally);
        const OutcomeNode::Outcome outcome = node.run();
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(
            outcome.consoleEvents,
            (std::vector<std::string>{found, "  - Bad password(********) for 2:5020/1.0", deleted,
                                      "  + Created answer message(2.msg)", "= Done, good bye."}));
        // The whole line stays, its time included: finding the request again does not extend the
        // day.
        EXPECT_EQ(kwtest::readFile(tallyPath(node)), tally);
    }
}

TEST(BadPasswordTally, OneThatIsNoRegularFileEndsTheRunBeforeAnyRequestIsJudged) {
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "a directory");
        OutcomeNode node;
        if (fifo)
            ASSERT_EQ(::mkfifo(tallyPath(node).c_str(), 0600), 0);
        else
            kwtest::makeDirectory(tallyPath(node));
        // The old password is right, so a run that went on past the tally would change the list.
        // The unchanged list and the request still in place show that it stopped first.
        node.writeRequest("1.msg", request("old,NewPass"));
        const OutcomeNode::Outcome outcome = node.run();
        // The exit code is the number given in the error line.
        EXPECT_EQ(outcome.exitCode, 5);
        ASSERT_FALSE(outcome.consoleEvents.empty());
        EXPECT_EQ(outcome.consoleEvents.back(), "Runtime error 5 at open " + tallyPath(node) + ".");
        EXPECT_EQ(outcome.netmail, std::vector<std::string>{"1.msg"});
        EXPECT_EQ(kwtest::readFile(node.listPath), "2:5020/1.0           OLD\r\n");
    }
}

// The robot's directory may be read-only when the list lives elsewhere: the
// tally goes beside the list. Every file made, renamed or removed in the
// robot's directory fails, as on a read-only mount.
TEST(BadPasswordTally, LivesBesideAListOutsideAReadOnlyRobotDirectory) {
    OutcomeNode node;
    const std::string listDir = node.node.root / "mailer";
    kwtest::makeDirectory(listDir);
    const std::string listPath = listDir + "/passwords.lst";
    kwtest::writeFile(listPath, twoLinks);
    const std::string config = kwtest::readFile(node.node.robotDir + "/keyswap.cfg");
    // The standard configuration is edited in place, so all its other settings stay. Each text is
    // asserted to be found first, because replacing at npos would throw.
    std::string moved = config;
    const std::string from = "PASSWORD=" + node.listPath;
    const std::size_t at = moved.find(from);
    ASSERT_NE(at, std::string::npos);
    moved.replace(at, from.size(), "PASSWORD=" + listPath);
    // The log moves beside the list as well, so that the run's log writes fall outside the robot's
    // directory.
    const std::string logFrom = "LOG=" + node.node.logPath;
    const std::size_t logAt = moved.find(logFrom);
    ASSERT_NE(logAt, std::string::npos);
    moved.replace(logAt, logFrom.size(), "LOG=" + listDir + "/keywarden.log");
    kwtest::writeFile(node.node.robotDir + "/keyswap.cfg", moved);
    // One bad password makes the robot write the tally, and one right change makes it replace the
    // list, so both kinds of write happen in the same run.
    node.writeRequest("1.msg", request("wrong,NewPass"));
    node.writeRequest("3.msg", request("other,NewPass", 2, "x"));
    // The robot of this directory is the faulty host's.
    ASSERT_EQ(::unlink(node.node.program.c_str()), 0);
    ASSERT_EQ(::symlink(KEYWARDEN_FAULTY_BINARY, node.node.program.c_str()), 0);
    // Taken after the configuration and the program were replaced, so that any difference later
    // comes from the run.
    const auto robotBefore = kwtest::treeSnapshot(node.node.robotDir);

    const std::string robotDir = node.node.robotDir + "/";
    const std::string erofs = std::to_string(EROFS);
    // Builds a comma-separated list of OPERATION:DIRECTORY:ERRNO entries, one for each operation.
    // On Linux, where EROFS is 30, it begins with "create:", the directory and ":30".
    std::string faults;
    for (const char* operation : {"create", "rename", "unlink", "mkdir", "link", "renameat2"})
        faults += std::string(faults.empty() ? "" : ",") + operation + ":" + robotDir + ":" + erofs;
    // The fault variable, the working directory and the redirected output are set in a child
    // process, so the test program itself keeps its own.
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv(std::string(kwtest::faultAlwaysVariable).c_str(), faults.c_str(), 1);
        // Standard output goes to a file, which the parent prints if the exit code is wrong. execl
        // returns only when it fails; _exit then ends the child without running the test program's
        // own exit handlers, and 127 fails the check below.
        if (::chdir(node.node.root.path.c_str()) == 0) {
            const int output =
                ::open((node.node.root / "output").c_str(), O_WRONLY | O_CREAT, 0600);
            ::dup2(output, 1);
            ::execl(node.node.program.c_str(), node.node.program.c_str(), nullptr);
        }
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << kwtest::readFile(node.node.root / "output");
    // No file of the robot's directory may have been added, removed or changed.
    EXPECT_EQ(kwtest::treeSnapshot(node.node.robotDir), robotBefore);
    const std::string tally = kwtest::readFile(listDir + "/.keywarden-tally");
    // Searching backwards from position 0 matches only at the start, so this checks the address
    // and the count of 1 and leaves the time and the digest open.
    EXPECT_EQ(tally.rfind("2:5020/1.0 1 ", 0), 0u) << tally;
    // The list was replaced in its own directory, which the faults do not cover.
    EXPECT_EQ(kwtest::readFile(listPath),
              "2:5020/1.0           OLD\r\n2:5020/2.0           NEWPASS\r\n");
}
