// AFTER_CHANGE end to end: the real robot, a scratch node, a command that
// leaves its trace in a file.
#include "run/after_change.h"
#include "support/command_run.h"
#include "support/fts_message.h"
#include "support/log_lines.h"
#include "support/node_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using kwtest::block;
using kwtest::NodeDir;

namespace {

// A node whose list holds 2:5020/1 and 2:5020/2, both with the password OLD.
struct ReloadNode {
    NodeDir node;
    std::string listPath = node.root / "mailer.lst";
    std::string marker = node.root / ".keywarden-reload-due";
    std::string trace = node.root / "ran";

    explicit ReloadNode(const std::string& afterChange) {
        kwtest::writeFile(listPath, "2:5020/1.0 OLD\r\n2:5020/2.0 OLD\r\n");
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
        probe.request("2.msg", "OLD,NEWER", 2);
        const auto result = probe.run();
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(kwtest::readFile(probe.trace), "ran\n");
        // The change stands whatever the command did.
        EXPECT_NE(kwtest::readFile(probe.listPath).find("NEWER"), std::string::npos);
        EXPECT_EQ(kwtest::exists(probe.marker), c.markerStays);

        std::vector<std::string> tail = {running};
        if (!c.failureLine.empty())
            tail.push_back(c.failureLine);
        auto console = consoleEnd(result.out);
        ASSERT_GE(console.size(), tail.size() + 1);
        EXPECT_EQ(std::vector<std::string>(console.end() - 1 - tail.size(), console.end() - 1),
                  tail);
        EXPECT_EQ(console.back(), "= Done, good bye.");
        auto logged = probe.loggedEnd();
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
    EXPECT_EQ(consoleEnd(next.out),
              (std::vector<std::string>{reading, running, "= Done, good bye."}));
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
        EXPECT_EQ(result.out.find("AFTER_CHANGE"), std::string::npos);
        EXPECT_EQ(kwtest::readFile(node.node.logPath).find("AFTER_CHANGE"), std::string::npos);
    }
}

// The operator's edit goes through the same marker and command, with a report
// that has a console and no log.
TEST(AfterChange, AnEditOutsideARunReloadsTheSameWay) {
    struct Case {
        std::string command;
        bool succeeds;
        std::string console;
    };
    const std::vector<Case> cases = {
        {"true", true, " " + block + " Running AFTER_CHANGE\n"},
        {"exit 2", false,
         " " + block + " Running AFTER_CHANGE\n " + block +
             " AFTER_CHANGE ended with exit code 2\n"},
        {"", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        kwtest::ScratchDir dir;
        kw::Settings settings;
        settings.securityListPath = dir / "passwords.lst";
        settings.afterChange = c.command;
        kwtest::writeFile(dir / "passwords.lst", "2:5020/1.0 OLD\n");
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        kw::Report report;
        report.console.descriptor = ends[1];
        const bool told = kw::replaceListAndReload(settings, "2:5020/1.0 EDITED\n", report);
        ::close(ends[1]);
        std::string shown;
        char buffer[512];
        for (ssize_t got = 0; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            shown.append(buffer, static_cast<std::size_t>(got));
        ::close(ends[0]);
        EXPECT_EQ(told, c.succeeds);
        EXPECT_EQ(shown, c.console);
        EXPECT_EQ(kwtest::readFile(dir / "passwords.lst"), "2:5020/1.0 EDITED\n");
        EXPECT_EQ(kwtest::exists(dir / ".keywarden-reload-due"), !c.succeeds);
    }
}
