// SPDX-License-Identifier: MIT
// AFTER_CHANGE end to end: the real robot, a scratch node, a command that
// leaves its trace in a file.
#include "run/after_change.h"
#include "support/command_run.h"
#include "support/fts_message.h"
#include "support/log_lines.h"
#include "support/node_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using kwtest::block;
using kwtest::NodeDir;

namespace {

// A node whose list holds 2:5020/1 with the password OLD and 2:5020/2 with
// TWO (two links: one password would make them one link's addresses).
struct ReloadNode {
    // Must stay the first member: the initialisers of the paths below use its root.
    NodeDir node;
    std::string listPath = node.root / "mailer.lst";
    // Lies in the directory of the list, not in the robot's own. Its presence means that the list
    // was changed and the command has not yet succeeded since.
    std::string marker = node.root / ".keywarden-reload-due";
    std::string trace = node.root / "ran";

    explicit ReloadNode(const std::string& afterChange) {
        kwtest::writeFile(listPath, "2:5020/1.0 OLD\r\n2:5020/2.0 TWO\r\n");
        kwtest::writeFile(node.robotDir + "/ok.txt", "Changed.\r\n");
        kwtest::writeFile(node.robotDir + "/help.txt", "Send OLD,NEW.\r\n");
        kwtest::writeFile(node.robotDir + "/bad.txt", "Wrong password.\r\n");
        configure(afterChange);
    }
    void configure(const std::string& afterChange) const {
        node.writeConfig(node.standardConfig(listPath, "CFG_TYPE=MAIL\r\n"
                                                       "ROBOT_ADDRESS=2,2:5020/9\r\n"
                                                       "OK_ANSWER=ok.txt\r\n"
                                                       "HELP_ANSWER=help.txt\r\n"
                                                       "BAD_PASSWORD=bad.txt\r\n"
                                                       "AFTER_CHANGE=" +
                                                           afterChange + "\r\n"));
    }
    void request(const std::string& name, const std::string& subject, int sender = 1) const {
        kwtest::RequestFields fields;
        fields.subject = subject;
        fields.node = sender;
        kwtest::writeFile(node.netmailDir + "/" + name, kwtest::requestMessage(fields));
    }
    kwtest::CommandResult run() const {
        kwtest::CommandSetup setup;
        setup.workingDirectory = node.root.path;
        return kwtest::runCommand({node.program}, setup);
    }
    // The files of the netmail directory, a staged answer as "staged".
    std::vector<std::string> netmail() const {
        std::vector<std::string> names;
        for (const std::string& name : kwtest::fileNames(node.netmailDir))
            names.push_back(name.starts_with(".keywarden-answer-") ? "staged" : name);
        std::sort(names.begin(), names.end());
        return names;
    }
    // The log's texts of the last run from " ■ Reading Netmail:" on.
    std::vector<std::string> loggedEnd() const {
        const auto texts =
            kwtest::loggedTexts(kwtest::lastRunLines(kwtest::readFile(node.logPath)));
        std::vector<std::string> end;
        for (const std::string& text : texts)
            if (!end.empty() || text == " " + block + " Reading Netmail:")
                end.push_back(text);
        return end;
    }
};

std::vector<std::string> consoleEnd(const std::string& out) {
    std::vector<std::string> end;
    for (const std::string& line : kwtest::outputLines(out))
        if (!end.empty() || line == " " + block + " Reading Netmail:")
            end.push_back(line);
    return end;
}

const std::string reading = " " + block + " Reading Netmail:";
const std::string running = " " + block + " Running AFTER_CHANGE";

} // namespace

TEST(AfterChange, RunsOnceAfterARunThatChangedTheListAndReportsHowItEnded) {
    struct Case {
        std::string name;
        std::string command; // "@" stands for the trace file
        int exitCode;
        std::string failureLine; // empty: none
        bool markerStays;
    };
    const std::vector<Case> cases = {
        {"succeeds", "echo to-stdout; echo to-stderr >&2; echo ran >> @", 0, "", false},
        {"fails", "echo ran >> @; exit 3", 1, " " + block + " AFTER_CHANGE ended with exit code 3",
         true},
        {"killed by a signal", "echo ran >> @; kill -TERM $$", 1,
         " " + block + " AFTER_CHANGE ended by signal 15", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReloadNode probe("");
        std::string command = c.command;
        if (const auto at = command.find('@'); at != std::string::npos)
            command.replace(at, 1, probe.trace);
        probe.configure(command);
        // Two changes in one run: the command still runs once.
        probe.request("1.msg", "OLD,NEW");
        probe.request("2.msg", "TWO,NEWER", 2);
        const auto result = probe.run();
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(kwtest::readFile(probe.trace), "ran\n");
        // The change stands whatever the command did.
        EXPECT_NE(kwtest::readFile(probe.listPath).find("NEWER"), std::string::npos);
        EXPECT_EQ(kwtest::exists(probe.marker), c.markerStays);

        // The answers to the changes go out only after the command ended
        // with 0, numbered then; otherwise they stay staged.
        std::vector<std::string> tail = {running};
        if (!c.failureLine.empty())
            tail.push_back(c.failureLine);
        else
            tail.insert(tail.end(),
                        {"  + Created answer message(3.msg)", "  + Created answer message(4.msg)"});
        const std::vector<std::string> published = {"3.msg", "4.msg"};
        const std::vector<std::string> staged = {"staged", "staged"};
        EXPECT_EQ(probe.netmail(), c.failureLine.empty() ? published : staged);
        auto console = consoleEnd(result.out);
        ASSERT_GE(console.size(), tail.size() + 1);
        EXPECT_EQ(std::vector<std::string>(console.end() - 1 - tail.size(), console.end() - 1),
                  tail);
        EXPECT_EQ(console.back(), "= Done, good bye.");
        auto logged = probe.loggedEnd();
        for (std::string& line : tail)
            if (line.starts_with("  +"))
                line.erase(0, 1);
        tail.push_back("= End.");
        tail.push_back(" " + block + " Log Close");
        ASSERT_GE(logged.size(), tail.size());
        EXPECT_EQ(std::vector<std::string>(logged.end() - tail.size(), logged.end()), tail);
        // What the command prints stays out of the robot's report.
        EXPECT_EQ(result.out.find("to-std"), std::string::npos);
        if (c.name == "succeeds") {
            EXPECT_EQ(result.err, "to-stdout\nto-stderr\n");
        }
    }
}

TEST(AfterChange, AReloadLeftDueRunsInTheNextRunEvenWithoutAChange) {
    ReloadNode node("exit 4");
    node.request("1.msg", "OLD,NEW");
    ASSERT_EQ(node.run().exitCode, 1);
    ASSERT_TRUE(kwtest::exists(node.marker));
    // The next run changes nothing and runs the command, now succeeding.
    node.configure("echo ran >> " + node.trace);
    const auto next = node.run();
    EXPECT_EQ(next.exitCode, 0);
    EXPECT_EQ(kwtest::readFile(node.trace), "ran\n");
    EXPECT_FALSE(kwtest::exists(node.marker));
    // The answer the failed command held back goes out after the command.
    EXPECT_EQ(consoleEnd(next.out),
              (std::vector<std::string>{reading, running,
                                        "  + Created answer message(2.msg) left by an "
                                        "interrupted run",
                                        "= Done, good bye."}));
    // Then nothing is due any more.
    EXPECT_EQ(node.run().exitCode, 0);
    EXPECT_EQ(kwtest::readFile(node.trace), "ran\n");
}

TEST(AfterChange, ARunKilledWhileItsCommandRunsLeavesTheReloadDue) {
    ReloadNode node("");
    const std::string started = node.node.root / "started";
    // The command runs in a group of its own: it says its number, so that it
    // is ended too.
    node.configure("echo $$ > " + started + ".tmp; mv " + started + ".tmp " + started +
                   "; exec sleep 60");
    node.request("1.msg", "OLD,NEW");
    const pid_t robot = ::fork();
    ASSERT_GE(robot, 0);
    if (robot == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (::chdir(node.node.root.path.c_str()) != 0 || ::dup2(quiet, STDOUT_FILENO) < 0)
            ::_exit(126);
        ::execl(node.node.program.c_str(), node.node.program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Bounded: the command starts within a few milliseconds of the run.
    for (int tries = 0; tries < 1000 && !kwtest::exists(started); ++tries)
        ::usleep(10000);
    ASSERT_TRUE(kwtest::exists(started));
    ::kill(robot, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(robot, &status, 0), robot);
    ASSERT_TRUE(WIFSIGNALED(status));
    ::kill(std::stoi(kwtest::readFile(started)), SIGKILL);

    EXPECT_NE(kwtest::readFile(node.listPath).find("NEW"), std::string::npos);
    EXPECT_TRUE(kwtest::exists(node.marker));
    node.configure("echo ran >> " + node.trace);
    EXPECT_EQ(node.run().exitCode, 0);
    EXPECT_EQ(kwtest::readFile(node.trace), "ran\n");
    EXPECT_FALSE(kwtest::exists(node.marker));
}

TEST(AfterChange, AMarkerThatAKilledRunLeftIsActedOn) {
    // A run killed between the replacement of the list and the end of its
    // command leaves the list changed and the marker.
    ReloadNode node("");
    // An empty file is enough, and there is no request in this node: the presence of the marker
    // decides.
    kwtest::writeFile(node.marker, "");
    node.configure("echo ran >> " + node.trace);
    EXPECT_EQ(node.run().exitCode, 0);
    EXPECT_EQ(kwtest::readFile(node.trace), "ran\n");
    EXPECT_FALSE(kwtest::exists(node.marker));
}

TEST(AfterChange, NothingRunsWhenNothingChangedOrNoCommandIsSet) {
    struct Case {
        std::string name;
        bool command;
        std::string subject;
    };
    // The first two leave the list as it was although a command is set; the third changes it with
    // nothing to run, and must not leave a marker either.
    const std::vector<Case> cases = {
        {"help request only", true, "%HELP"},
        {"bad password only", true, "WRONG,NEW"},
        {"change without a command", false, "OLD,NEW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReloadNode node("");
        node.configure(c.command ? "echo ran >> " + node.trace : "");
        node.request("1.msg", c.subject);
        const auto result = node.run();
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_FALSE(kwtest::exists(node.trace));
        EXPECT_FALSE(kwtest::exists(node.marker));
        // Not even the name of the setting may appear, on the console or in the log, when there is
        // nothing to run.
        EXPECT_EQ(result.out.find("AFTER_CHANGE"), std::string::npos);
        EXPECT_EQ(kwtest::readFile(node.node.logPath).find("AFTER_CHANGE"), std::string::npos);
    }
}

// The orders: a reload left due runs first; what it held back after failing
// goes out after a later command of the run ended with 0, before the run's
// own held answers; a change already made is held while the reload is due;
// other answers go out at once.
TEST(AfterChange, HeldAnswersGoOutInTheirOrderOnceACommandEndedWith0) {
    ReloadNode node("exit 4");
    node.request("1.msg", "OLD,NEW");
    ASSERT_EQ(node.run().exitCode, 1);
    ASSERT_EQ(node.netmail(), (std::vector<std::string>{"staged"}));
    // Fails once more, then works.
    const std::string flag = node.node.root / "failed-once";
    node.configure("if [ -e " + flag + " ]; then echo ran >> " + node.trace + "; else touch " +
                   flag + "; exit 5; fi");
    node.request("3.msg", "TWO,NEWER", 2);
    node.request("4.msg", "%HELP", 2);
    node.request("5.msg", "OLD,NEW"); // sent twice: the change is made already
    const auto result = node.run();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(kwtest::readFile(node.trace), "ran\n");
    const auto console = consoleEnd(result.out);
    const std::vector<std::string> start = {reading, running,
                                            " " + block + " AFTER_CHANGE ended with exit code 5"};
    const std::vector<std::string> end = {
        running, "  + Created answer message(7.msg) left by an interrupted run",
        "  + Created answer message(8.msg)", "  + Created answer message(9.msg)",
        "= Done, good bye."};
    ASSERT_GE(console.size(), start.size() + end.size());
    EXPECT_EQ(std::vector<std::string>(console.begin(), console.begin() + 3), start);
    EXPECT_EQ(std::vector<std::string>(console.end() - 5, console.end()), end);
    // Between them, in the scan's order: the help answer goes out at once,
    // the two others only report their deletion.
    const std::vector<std::string> middle(console.begin() + 3, console.end() - 5);
    EXPECT_EQ(std::count(middle.begin(), middle.end(), "  + Created answer message(6.msg)"), 1);
    EXPECT_EQ(std::count(middle.begin(), middle.end(), "  " + block + " Message deleted"), 3);
    EXPECT_EQ(middle.size(), 9u);
    // The one held back since the earlier run is the answer to 1.msg.
    EXPECT_NE(kwtest::readFile(node.node.netmailDir + "/7.msg").find("Changed."),
              std::string::npos);
    EXPECT_EQ(node.netmail(), (std::vector<std::string>{"6.msg", "7.msg", "8.msg", "9.msg"}));
}

// A marker that cannot be removed counts as done once the command ended with
// 0: the run neither runs the command again nor holds an answer for it.
TEST(AfterChange, AMarkerThatCannotBeRemovedCountsAsDoneForTheRun) {
    ReloadNode node("");
    node.configure("echo ran >> " + node.trace);
    kwtest::makeDirectory(node.marker);
    kwtest::writeFile(node.marker + "/kept", "");
    node.request("1.msg", "WHATEVER,OLD"); // the list holds OLD already
    const auto result = node.run();
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(kwtest::readFile(node.trace), "ran\n");
    const auto console = consoleEnd(result.out);
    ASSERT_GE(console.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(console.begin(), console.begin() + 3),
              (std::vector<std::string>{reading, running,
                                        " " + block + " Left alone: .keywarden-reload-due"}));
    EXPECT_EQ(console[console.size() - 2], "  + Created answer message(2.msg)");
    EXPECT_EQ(node.netmail(), (std::vector<std::string>{"2.msg"}));
}
