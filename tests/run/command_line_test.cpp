// SPDX-License-Identifier: MIT
#include "run/command_line.h"

#include "support/command_run.h"
#include "support/fts_message.h"
#include "support/node_dir.h"
#include "support/tree_snapshot.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

using kw::CommandLineRequest;

// Checks how the robot's arguments are judged, first by calling the judging function in the test's
// own process, then by starting the program in scratch nodes. The started runs are compared by
// exit code, both output streams and the state of the node's directory tree. A password change is
// left pending in the nodes where silence or inaction must mean something, so that a run by
// mistake would show. The usage text is compared whole, alone on standard output for help and
// after the complaint on standard error for a wrong argument, so a change of its wording has to be
// made here too.
const std::string usage =
    "Usage: keywarden [--quiet | --help | --version]\n"
    "\n"
    "Without arguments: one run of the netmail password robot. It reads\n"
    "keyswap.cfg from the directory of the path it was started by, answers\n"
    "every request in the netmail directory, updates the security list and\n"
    "ends. Exit code 0 after a complete run, 1 when its AFTER_CHANGE command\n"
    "failed, 75 when another run of the same robot is working, the runtime\n"
    "error number after a failure.\n"
    "\n"
    "  --quiet        run, printing nothing unless the run ends with another\n"
    "                 exit code than 0 or 75, then only why\n"
    "  -h, --help     print this text and exit\n"
    "  --version      print the version and exit\n"
    "\n"
    "See keywarden(1) and keywarden-tool(1).\n";

// Puts a program name in front, so that the cases list just the arguments proper. The array ends
// without a null pointer, so the judging function has to go by the count it is given.
CommandLineRequest requestOf(std::vector<const char*> args) {
    args.insert(args.begin(), "keywarden");
    return kw::commandLineRequest(static_cast<int>(args.size()), args.data());
}

// A node with a pending password change: a run would change the list,
// delete the request, write an answer and a log.
void setUpPendingRequest(const kwtest::NodeDir& node) {
    kwtest::writeFile(node.robotDir + "/passwords.lst", "2:5020/1.0           OLD\r\n");
    kwtest::writeFile(node.robotDir + "/ok.txt", "Changed.\r\n");
    node.writeConfig(node.standardConfig(node.robotDir + "/passwords.lst",
                                         "CFG_TYPE=MAIL\r\nROBOT_ADDRESS=2,2:5020/9\r\n"
                                         "OK_ANSWER=ok.txt\r\n"));
    kwtest::RequestFields fields;
    // Lower case on purpose: the list holds OLD and is expected to hold NEW afterwards, so the run
    // has to match and store the passwords in upper case.
    fields.subject = "old,new";
    kwtest::writeFile(node.netmailDir + "/2.msg", kwtest::requestMessage(fields));
}

} // namespace

TEST(RobotCommandLine, ArgumentsAreJudgedWholeAndExactly) {
    struct Case {
        std::vector<const char*> args;
        CommandLineRequest expected;
    };
    // The wrong ones are near misses: another case, one dash instead of two, a known option
    // followed by a second argument. An empty argument still counts as an argument and is not the
    // same as having none.
    const std::vector<Case> cases = {
        {{}, CommandLineRequest::Run},
        {{"--help"}, CommandLineRequest::Help},
        {{"-h"}, CommandLineRequest::Help},
        {{"--version"}, CommandLineRequest::Version},
        {{"--quiet"}, CommandLineRequest::QuietRun},
        {{"-q"}, CommandLineRequest::UsageError},
        {{"--quiet", "--help"}, CommandLineRequest::UsageError},
        {{"--HELP"}, CommandLineRequest::UsageError},
        {{"-help"}, CommandLineRequest::UsageError},
        {{"-v"}, CommandLineRequest::UsageError},
        {{""}, CommandLineRequest::UsageError},
        {{"keyswap.cfg"}, CommandLineRequest::UsageError},
        {{"--help", "--version"}, CommandLineRequest::UsageError},
        {{"--version", "x"}, CommandLineRequest::UsageError},
    };
    for (const Case& c : cases) {
        // Each argument is quoted in the failure text, so that the empty one shows up as ''.
        std::string shown;
        for (const char* arg : c.args)
            shown += std::string(" '") + arg + "'";
        EXPECT_EQ(requestOf(c.args), c.expected) << shown;
    }
}

TEST(RobotCommandLine, HelpVersionAndStrayArgumentsChangeNothingInTheNode) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::string err;
    };
    // The complaint names the first argument when that one is unknown, but the second when the
    // first is a known option: '--help now' complains about 'now'.
    const std::vector<Case> cases = {
        {{"--help"}, 0, usage, ""},
        {{"-h"}, 0, usage, ""},
        {{"--version"}, 0, "keywarden " KEYWARDEN_VERSION "\n", ""},
        {{"--run"}, 64, "", "keywarden: unknown argument '--run'\n" + usage},
        {{"keyswap.cfg"}, 64, "", "keywarden: unknown argument 'keyswap.cfg'\n" + usage},
        {{"--help", "now"}, 64, "", "keywarden: too many arguments 'now'\n" + usage},
        {{"--quiet", "now"}, 64, "", "keywarden: too many arguments 'now'\n" + usage},
    };
    // Every case gets a node of its own, so a change made by one cannot hide in the snapshot of
    // the next.
    for (const Case& c : cases) {
        kwtest::NodeDir node;
        setUpPendingRequest(node);
        const auto before = kwtest::treeSnapshot(node.root.path);
        std::vector<std::string> argv = {node.program};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        kwtest::CommandSetup setup;
        setup.workingDirectory = node.root.path;
        const auto result = kwtest::runCommand(argv, setup);
        const std::string name = c.args.front();
        EXPECT_EQ(result.exitCode, c.exitCode) << name;
        EXPECT_EQ(result.out, c.out) << name;
        EXPECT_EQ(result.err, c.err) << name;
        EXPECT_EQ(kwtest::treeSnapshot(node.root.path), before) << name;
    }
    // The same node without arguments does run: the request is handled.
    kwtest::NodeDir node;
    // The control for the cases above: it shows that this setup does lead to a change, so the
    // equal snapshots are not due to a node that could not run.
    setUpPendingRequest(node);
    EXPECT_EQ(node.run().exitCode, 0);
    // Just the password differs from the line written before; the padding in front of it and the
    // CR LF are kept.
    EXPECT_EQ(kwtest::readFile(node.robotDir + "/passwords.lst"), "2:5020/1.0           NEW\r\n");
    EXPECT_TRUE(kwtest::exists(node.logPath));
}

TEST(RobotCommandLine, HelpNeedsNoConfiguration) {
    // No keyswap.cfg at all: a run would end with runtime error 2.
    kwtest::NodeDir node;
    const auto result = kwtest::runCommand({node.program, "--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, usage);
}

// The shipped /etc/cron.d example: comments, then entries of five time
// fields, a user and the command; the robot started with the command's
// arguments prints nothing after a complete run, so cron mails nothing.
TEST(RobotCommandLine, TheShippedCronEntryRunsTheRobotQuietly) {
    const std::string text = kwtest::readFile(KEYWARDEN_SOURCE_DIR "/packaging/cron.d-keywarden");
    std::istringstream lines(text);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    // It names where it goes; cron skips files in /etc/cron.d with a dot.
    ASSERT_EQ(line.rfind("# /etc/cron.d/keywarden:", 0), 0u) << line;
    std::vector<std::vector<std::string>> entries;
    while (std::getline(lines, line)) {
        // An '=' before the first space marks a variable setting: in 'SHELL=/bin/sh' it is at 5
        // and there is no space, so the line is skipped. The entry holds no '=', and 'not found'
        // is not less than the position of its first space, so it is kept.
        if (line.empty() || line[0] == '#' || line.find('=') < line.find(' '))
            continue;
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;)
            words.push_back(word);
        entries.push_back(words);
    }
    ASSERT_EQ(entries.size(), 1u);
    const std::vector<std::string>& entry = entries.front();
    // Five time fields, the user, the program and one argument make eight words; the indexes up to
    // 7 below rely on it.
    ASSERT_EQ(entry.size(), 8u);
    EXPECT_EQ(entry[0], "*/10");
    EXPECT_EQ(entry[5], "ftn");
    EXPECT_EQ(entry[6], "/var/spool/ftn/keywarden/keywarden");
    EXPECT_EQ(entry[7], "--quiet");

    kwtest::NodeDir node;
    setUpPendingRequest(node);
    kwtest::CommandSetup setup;
    setup.workingDirectory = node.root.path;
    // The argument comes from the shipped entry itself, while the installed path in entry[6] is
    // replaced by the scratch node's program.
    const auto result = kwtest::runCommand({node.program, entry[7]}, setup);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    // Without this check, a robot that did nothing at all would pass as a quiet one.
    EXPECT_EQ(kwtest::readFile(node.robotDir + "/passwords.lst"), "2:5020/1.0           NEW\r\n");
}
