// SPDX-License-Identifier: MIT
// Robots that share a netmail directory, another writer of the list, and
// what a run must find before it changes anything: a directory that cannot
// publish, a netmail directory that cannot be written, no free number.

#include "node_checks.h"
#include "scenarios.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

using namespace kwrobust;

// A second robot directory beside the node's, with its own list and
// address (2:5020/11), sharing the node's netmail directory.
struct SecondRobot {
    std::string dir;
    std::string listPath;
    std::string program;
    std::vector<StoredFile> requests;

    // Derives the second robot from the first: its configuration is the node's own with four
    // settings exchanged, and NETMAIL is left as it was, which is what makes the directory shared.
    // The node must therefore be complete before this runs, and its netmail directory receives the
    // second robot's requests as well.
    SecondRobot(const RobotNode& node, int requestCount) {
        dir = node.root / "robot2";
        const std::string mailer = node.root / "mailer2";
        kwtest::makeDirectory(dir);
        kwtest::makeDirectory(mailer);
        program = dir + "/keywarden";
        std::filesystem::create_symlink(KEYWARDEN_PRODUCT_BINARY, program);
        listPath = mailer + "/passwords.lst";
        std::string list = "; links of 2:5020/11\r\n";
        std::string config = kwtest::readFile(node.robotDir + "/keyswap.cfg");
        // Exchanges the first occurrence. The text must be there: a find that gives npos makes
        // replace throw, so a configuration that changed its wording stops the test here instead
        // of leaving two robots with the same address or list.
        const auto replace = [&config](const std::string& from, const std::string& to) {
            config.replace(config.find(from), from.size(), to);
        };
        replace("LOG=" + node.logPath, "LOG=" + dir + "/keywarden.log");
        replace("PASSWORD=" + node.listPath, "PASSWORD=" + listPath);
        replace("ROBOT_ADDRESS=2,2:5020/9", "ROBOT_ADDRESS=2,2:5020/11");
        replace("ORIGIN=Test node", "ORIGIN=Second robot");
        kwtest::writeFile(dir + "/keyswap.cfg", config);
        for (const std::string& name : kwtest::fileNames(node.robotDir))
            if (name.ends_with(".txt"))
                kwtest::writeFile(dir + "/" + name, kwtest::readFile(node.robotDir + "/" + name));
        // Even k is a password change from a listed sender, odd k a help request from an unlisted
        // one. With 8 requests the files are 200.msg to 207.msg from nodes 300 to 307, clear of
        // busyNode's 10.msg to 17.msg from nodes 100 to 107.
        for (int k = 0; k < requestCount; ++k) {
            const int sender = 300 + k;
            StoredFile file = request(std::to_string(200 + k) + ".msg", sender,
                                      k % 2 == 0 ? "OLD,NEW" + std::to_string(k) : "%HELP");
            // Must be set before requestMessage builds the bytes; it directs the request to
            // 2:5020/11, so that the first robot has no reason to answer it.
            file.fields.robotNode = 11;
            if (k % 2 == 0)
                list += "2:5020/" + std::to_string(sender) + ".0          OLD\r\n";
            kwtest::writeFile(node.netmailDir + "/" + file.name,
                              kwtest::requestMessage(file.fields));
            requests.push_back(file);
        }
        // Written after the loop, because each password change adds its sender's line to the text.
        kwtest::writeFile(listPath, list);
    }
};

// Answers in the netmail directory per recipient, by their origin line.
std::map<std::string, int> answersFrom(const RobotNode& node, const std::string& originAddress) {
    std::map<std::string, int> answers;
    for (const auto& [name, bytes] : stateOf(node).netmail) {
        if (bytes.size() < kwtest::at::text || bytes.find(" * Origin: ") == std::string::npos)
            continue;
        if (bytes.find("(" + originAddress + ")\r\n") == std::string::npos)
            continue;
        const std::string to = bytes.substr(36, 36);
        ++answers[to.substr(0, to.find('\0'))];
    }
    return answers;
}

// Two outcomes are right for a pair: one robot finds a shared lock taken and ends with 75, or the
// second starts its work after the first has finished and both end with 0. Which one happens is
// left to timing, hence the many tries and the count of each.
TEST(SharedNetmailDirectory, TwoRobotsStartedTogetherNeverLoseOrRepeatAnAnswer) {
    const Scenario scenario = busyNode(8);
    constexpr int tries = 40;
    int bothWorked = 0;
    int oneRefused = 0;
    for (int k = 0; k < tries; ++k) {
        const std::string context = "try " + std::to_string(k + 1);
        RobotNode node(scenario, KEYWARDEN_PRODUCT_BINARY);
        SecondRobot second(node, 8);
        int gateEnds[2];
        ASSERT_EQ(::pipe(gateEnds), 0);
        // Both robots wait until the write end is closed in every process. This process must close
        // its own copies after the second start and before the first wait, or it would wait for
        // robots that never begin.
        const Gate gate{gateEnds[0], gateEnds[1]};
        RunOptions options;
        options.fixedClock = false;
        RunOptions secondOptions = options;
        secondOptions.program = second.program;
        const pid_t a = startRobot(node, options, node.root / "console-a", gate);
        const pid_t b = startRobot(node, secondOptions, node.root / "console-b", gate);
        ::close(gate.readEnd);
        ::close(gate.writeEnd);
        const int exitA = waitForRobot(a);
        const int exitB = waitForRobot(b);
        EXPECT_TRUE(exitA == 0 || exitA == 75) << context << ": " << exitA;
        EXPECT_TRUE(exitB == 0 || exitB == 75) << context << ": " << exitB;
        EXPECT_FALSE(exitA == 75 && exitB == 75) << context << ": each held what the other needed";
        if (exitA == 0 && exitB == 0)
            ++bothWorked;
        else
            ++oneRefused;
        // The refused one runs again, alone.
        if (exitA == 75) {
            // The refused run must have left its requests in place, so a second run with no rival
            // has to answer them; the counts below are taken after it.
            EXPECT_EQ(runRobot(node, options).exitCode, 0) << context;
        }
        if (exitB == 75) {
            EXPECT_EQ(runRobot(node, secondOptions).exitCode, 0) << context;
        }

        const std::map<std::string, int> fromFirst = answersFrom(node, "2:5020/9.0");
        const std::map<std::string, int> fromSecond = answersFrom(node, "2:5020/11.0");
        // The message for another node is skipped, as no answer to it is due.
        for (const StoredFile& file : scenario.messages)
            if (file.toRobot) {
                const auto found = fromFirst.find(file.fields.fromName);
                // A recipient who is missing counts as 0, so this one comparison catches a lost
                // answer (0) as well as a repeated one (2).
                EXPECT_EQ(found == fromFirst.end() ? 0 : found->second, 1)
                    << context << ": " << file.fields.fromName;
            }
        for (const StoredFile& file : second.requests) {
            const auto found = fromSecond.find(file.fields.fromName);
            EXPECT_EQ(found == fromSecond.end() ? 0 : found->second, 1)
                << context << ": " << file.fields.fromName;
        }
        std::vector<std::string> names;
        for (const auto& entry : stateOf(node).netmail)
            names.push_back(entry.first);
        EXPECT_EQ(temporaryFiles(names), std::vector<std::string>{}) << context;
        if (::testing::Test::HasFailure())
            return;
    }
    std::cout << "[ figures  ] " << tries << " tries of two robots sharing a netmail directory, "
              << "started together: " << oneRefused << " times one ended with 75 and ran again, "
              << bothWorked << " times both worked in turn; every answer once\n";
}

// A run that fails before its first change: the list and every stored
// message as they were, and no file of the robot's left.
void expectNothingChanged(const RobotNode& node, const NodeState& before,
                          const std::string& context) {
    // Adds the context to each failure below, as the expectations themselves do not name the case.
    // The log is not compared, since a run that fails may still write to it.
    SCOPED_TRACE(context);
    const NodeState after = stateOf(node);
    EXPECT_EQ(after.list, before.list);
    EXPECT_EQ(after.netmail, before.netmail);
    std::vector<std::string> names;
    for (const auto& entry : after.netmail)
        names.push_back(entry.first);
    EXPECT_EQ(temporaryFiles(names), std::vector<std::string>{});
    EXPECT_EQ(temporaryFiles(after.mailerFiles), std::vector<std::string>{});
}

// Gives an empty string when nothing was printed, so that a test of the line's start fails with a
// message instead of calling back() on an empty vector.
std::string lastLine(const RunResult& result) {
    const std::vector<std::string> lines = kwtest::outputLines(result.output);
    return lines.empty() ? "" : lines.back();
}

TEST(BeforeAnyChange, ADirectoryThatCannotPublishOrBeWrittenEndsTheRunWithNothingChanged) {
    for (const bool withChange : {true, false}) {
        // Some network and FUSE mounts offer neither renameat2 with
        // RENAME_NOREPLACE nor hard links; a read-only mount refuses the
        // staged answer.
        for (const bool readOnly : {false, true}) {
            Scenario scenario = busyNode(4);
            // Request 0 is the password change. Its sender stays in the list, but the first
            // message the robot meets is now the one with WRONG.
            if (!withChange)
                scenario.messages.erase(scenario.messages.begin()); // a bad password first
            RobotNode node(scenario, KEYWARDEN_FAULTY_BINARY);
            RunOptions options;
            // Each entry is OP:PART:ERRNO. The read-only case fails creation under the netmail
            // directory alone; the other names no path and fails both renameat2 and link, because
            // either one would be enough to publish an answer.
            options.failAlways =
                readOnly
                    ? "create:" + node.netmailDir + "/:" + std::to_string(EROFS)
                    : "renameat2::" + std::to_string(EINVAL) + ",link::" + std::to_string(EPERM);
            // The read-only line goes on with the rest of a temporary name, so the text stops at
            // the fixed prefix and the comparison below looks at the start of the line only.
            const std::string location = readOnly
                                             ? "create " + node.netmailDir + "/.keywarden-answer-"
                                             : "publish answers in " + node.netmailDir + ".";
            const std::string context = std::string(readOnly ? "read-only" : "no way to publish") +
                                        (withChange ? ", a change first" : "");
            const NodeState before = stateOf(node);
            const RunResult result = runRobot(node, options);
            EXPECT_NE(result.exitCode, 0) << context;
            // rfind with position 0 is a test for the start of the line. The number in the line
            // has to equal the exit code, whatever that is.
            EXPECT_EQ(lastLine(result).rfind("Runtime error " + std::to_string(result.exitCode) +
                                                 " at " + location,
                                             0),
                      0u)
                << context << ": " << lastLine(result);
            expectNothingChanged(node, before, context);
        }
    }
}

TEST(BeforeAnyChange, NoFreeMessageNumberEndsTheRunWithNothingChanged) {
    Scenario scenario = busyNode(1); // a password change in 10.msg
    RobotNode node(scenario, KEYWARDEN_PRODUCT_BINARY);
    // Every number from 2 up taken (empty files: not messages, left alone).
    for (int number = 2; number <= 65535; ++number)
        if (number != 10 && number != 4) {
            // 10.msg and 4.msg exist already as the request and the message for another node, so
            // 65532 files are made. 1.msg stays free, and the run is still expected to find no
            // number.
            const std::string path = node.netmailDir + "/" + std::to_string(number) + ".msg";
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE(fd, 0) << path;
            ::close(fd);
        }
    const NodeState before = stateOf(node);
    RunOptions options;
    options.fixedClock = false;
    const RunResult result = runRobot(node, options);
    EXPECT_EQ(lastLine(result).rfind("Runtime error", 0), 0u) << lastLine(result);
    EXPECT_NE(lastLine(result).find("number a message in " + node.netmailDir), std::string::npos)
        << lastLine(result);
    expectNothingChanged(node, before, "no free number");
}

TEST(AnotherWriterOfTheList, AReplacementDuringTheRunIsKeptAndTheChangeRedoneOnIt) {
    // The operator's editor writes a copy with one more link and renames it
    // over the list while the robot is changing it.
    Scenario scenario = busyNode(1);
    const std::string edited = scenario.list + "2:5020/50.0          EDITED\r\n";
    struct Case {
        std::string name;
        std::string moment; // "OP:PART:FIRST:COUNT" before which the copy comes
        std::string failAlways;
    };
    const std::string swap = "renameat2:passwords.lst$";
    const std::vector<Case> cases = {
        {"while the new list is written", "create:.keywarden-list-:1:1", ""},
        {"at three tries in a row", "create:.keywarden-list-:1:3", ""},
        // After the last look at the list: the swap displaces the copy, and
        // the copy is swapped back.
        {"right before the swap", swap + ":1:1", ""},
        // Another copy comes before the swap back, in place of the new list:
        // that one stays, the first goes, as its own rename would have it.
        {"before the swap and before the swap back", swap + ":1:2", ""},
        {"on a file system that cannot swap", "create:.keywarden-list-:1:1",
         swap + ":" + std::to_string(EINVAL)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RobotNode node(scenario, KEYWARDEN_FAULTY_BINARY);
        const std::string source = node.root / "edited";
        kwtest::writeFile(source, edited);
        RunOptions options;
        options.replaceBefore = c.moment + ":" + source + ":" + node.listPath;
        options.failAlways = c.failAlways;
        const RunResult result = runRobot(node, options);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        // The edit kept; the robot's change made on it.
        const NodeState state = stateOf(node);
        const std::string list = *state.list;
        EXPECT_NE(list.find("2:5020/50.0          EDITED\r\n"), std::string::npos) << list;
        EXPECT_EQ(list.find("2:5020/100.0          OLD"), std::string::npos) << list;
        EXPECT_TRUE(list.ends_with("2:5020/100.0         NEW0\r\n")) << list;
        EXPECT_EQ(answersFrom(node, "2:5020/9.0").at("Sender 100"), 1);
        EXPECT_EQ(state.mailerFiles, std::vector<std::string>{"passwords.lst"});
    }
}

TEST(AnotherWriterOfTheList, ReplacedAtEveryTryEndsTheRunWithTheEditKeptAndTheRequestThere) {
    Scenario scenario = busyNode(1);
    const std::string edited = scenario.list + "2:5020/50.0          EDITED\r\n";
    // A copy while each new list is written; a copy before every swap, so
    // that the robot never finds its own file again.
    for (const std::string moment :
         {"create:.keywarden-list-:1:100", "renameat2:passwords.lst$:1:1000"}) {
        SCOPED_TRACE(moment);
        RobotNode node(scenario, KEYWARDEN_FAULTY_BINARY);
        const std::string source = node.root / "edited";
        kwtest::writeFile(source, edited);
        RunOptions options;
        options.replaceBefore = moment + ":" + source + ":" + node.listPath;
        const NodeState before = stateOf(node);
        const RunResult result = runRobot(node, options);
        EXPECT_EQ(result.exitCode, 5);
        EXPECT_EQ(lastLine(result), "Runtime error 5 at replace " + node.listPath + ".");
        const NodeState after = stateOf(node);
        EXPECT_EQ(after.list, edited);
        EXPECT_EQ(after.netmail, before.netmail);
        // The next run, with the list left alone, changes it.
        RunOptions clean;
        EXPECT_EQ(runRobot(node, clean).exitCode, 0);
        EXPECT_TRUE(stateOf(node).list->ends_with("2:5020/100.0         NEW0\r\n"));
    }
}

} // namespace
