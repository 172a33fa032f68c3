#include "support/fts_message.h"
#include "support/log_lines.h"
#include "support/node_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

using kwtest::block;
using kwtest::NodeDir;

namespace {

std::vector<std::string> bannerLines() {
    return {"     " + kwtest::repeat(kwtest::rule, 36), "     Keywarden V 1.7/DOS",
            "       Password robot for FidoNet nodes", "", "# Hello World ;-)"};
}

// A node with an empty Plain list and one robot address.
void setUpQuietNode(const NodeDir& node) {
    kwtest::writeFile(node.robotDir + "/passwords.lst", "");
    node.writeConfig(node.standardConfig(node.robotDir + "/passwords.lst",
                                         "CFG_TYPE=MAIL\r\nROBOT_ADDRESS=2,2:5020/9\r\n"));
}

} // namespace

TEST(ProgramRun, EmptyNetmailGivesExactlyTheRunLines) {
    NodeDir node;
    setUpQuietNode(node);
    const auto result = node.run();
    EXPECT_EQ(result.exitCode, 0);
    std::vector<std::string> expected = bannerLines();
    expected.push_back(" " + block + " Reading CFG..." + node.robotDir + "/keyswap.cfg");
    expected.push_back("(5 lines) - Ok");
    expected.push_back(" " + block + " Loading Passwords...(0 lines) - Ok");
    expected.push_back(" " + block + " Reading Netmail:");
    expected.push_back("= Done, good bye.");
    EXPECT_EQ(kwtest::outputLines(result.output), expected);

    const auto lines = kwtest::crlfLines(kwtest::readFile(node.logPath));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], std::string(17, ' ') + kwtest::repeat(kwtest::rule, 12) + "[ LOG FILE]" +
                            kwtest::repeat(kwtest::rule, 13));
    EXPECT_EQ(lines[1], std::string(17, ' ') + "Keywarden V 1.7/DOS");
    EXPECT_EQ(lines[3], kwtest::repeat(kwtest::rule, 80));
    const std::vector<std::string> texts = {
        " " + block + " Log Open", " " + block + " Loading Passwords...",
        " " + block + " Reading Netmail:", "= End.", " " + block + " Log Close"};
    EXPECT_EQ(kwtest::loggedTexts(std::vector<std::string>(lines.begin() + 4, lines.end())), texts);
}

TEST(ProgramRun, SecondRunAddsASeparatorAndNoBanner) {
    NodeDir node;
    setUpQuietNode(node);
    ASSERT_EQ(node.run().exitCode, 0);
    const std::string first = kwtest::readFile(node.logPath);
    ASSERT_EQ(node.run().exitCode, 0);
    const std::string both = kwtest::readFile(node.logPath);
    ASSERT_EQ(both.substr(0, first.size()), first);
    const auto added = kwtest::crlfLines(both.substr(first.size()));
    ASSERT_EQ(added.size(), 6u);
    EXPECT_EQ(added[0], kwtest::repeat(kwtest::rule, 80));
    EXPECT_EQ(kwtest::loggedTexts({added[1]})[0], " " + block + " Log Open");
}

TEST(ProgramRun, FailuresEndTheRunWithTheirNumberAndNothingLogged) {
    struct Case {
        std::string name;
        std::string config; // empty: no keyswap.cfg at all
        int exitCode;
        std::string lastLine;
    };
    NodeDir probe;
    const std::vector<Case> cases = {
        {"missing configuration", "", 2, "Runtime error 2 at open @/robot/keyswap.cfg."},
        {"log in a missing directory", "LOG=@/nolog/robot.log\r\n", 3,
         "Runtime error 3 at create @/nolog/robot.log."},
        {"missing security list", "LOG=@/robot.log\r\nPASSWORD=@/none.lst\r\n", 2,
         "Runtime error 2 at open @/none.lst."},
    };
    for (const Case& c : cases) {
        NodeDir node;
        auto expand = [&](std::string text) {
            for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@'))
                text.replace(at, 1, node.root.path);
            return text;
        };
        if (!c.config.empty())
            node.writeConfig(expand(c.config));
        const auto result = node.run();
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
        const auto lines = kwtest::outputLines(result.output);
        ASSERT_FALSE(lines.empty()) << c.name;
        EXPECT_EQ(lines.back(), expand(c.lastLine)) << c.name;
        EXPECT_FALSE(kwtest::exists(node.logPath)) << c.name;
    }
}

TEST(ProgramRun, AFailureWhileAConsoleLineIsOpenStartsItsOwnLine) {
    NodeDir node;
    node.writeConfig("LOG=" + node.logPath + "\r\nPASSWORD=" + node.root.path + "/none.lst\r\n");
    const auto lines = kwtest::outputLines(node.run().output);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], " " + block + " Loading Passwords...");
    // The log holds the loading line, the failure, and no closing line.
    const auto texts = kwtest::loggedTexts(kwtest::lastRunLines(kwtest::readFile(node.logPath)));
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], " " + block + " Loading Passwords...");
}

TEST(ProgramRun, AFailureIsLoggedOnceWhereverTheLogGoes) {
    struct Case {
        std::string name;
        std::string config;
        int exitCode;
        std::string errorLine;
        bool logToFile;
    };
    const std::string emptyList = "PASSWORD=@/empty.lst\r\nCFG_TYPE=MAIL\r\n";
    const std::vector<Case> cases = {
        {"missing list, log file", "LOG=@/robot/keywarden.log\r\nPASSWORD=@/none.lst\r\n", 2,
         "Runtime error 2 at open @/none.lst.", true},
        {"missing list, log on standard output", "PASSWORD=@/none.lst\r\n", 2,
         "Runtime error 2 at open @/none.lst.", false},
        {"no PASSWORD key names the setting", "LOG=@/robot/keywarden.log\r\n", 2,
         "Runtime error 2 at open (empty PASSWORD path).", true},
        {"empty PASSWORD value names the setting", "LOG=@/robot/keywarden.log\r\nPASSWORD=\r\n", 2,
         "Runtime error 2 at open (empty PASSWORD path).", true},
        {"empty template name names the setting",
         "LOG=@/robot/keywarden.log\r\n" + emptyList +
             "ROBOT_ADDRESS=2,2:5020/9\r\nNETMAIL=@/netmail\r\nHELP_ANSWER=\r\n",
         5, "Runtime error 5 at open (empty HELP_ANSWER path).", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NodeDir node;
        auto expand = [&](std::string text) {
            for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@'))
                text.replace(at, 1, node.root.path);
            return text;
        };
        kwtest::writeFile(node.root.path + "/empty.lst", "");
        kwtest::RequestFields help;
        help.subject = "%HELP";
        kwtest::writeFile(node.netmailDir + "/5.msg", kwtest::requestMessage(help));
        node.writeConfig(expand(c.config));
        const auto result = node.run();
        EXPECT_EQ(result.exitCode, c.exitCode);
        const std::string errorLine = expand(c.errorLine);
        const auto lines = kwtest::outputLines(result.output);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), errorLine);
        // Standard output shows the failure once, also when it carries the log.
        int shown = 0;
        for (const std::string& line : lines)
            shown += line.find("Runtime error") != std::string::npos;
        EXPECT_EQ(shown, 1);
        if (c.logToFile) {
            const auto texts =
                kwtest::loggedTexts(kwtest::lastRunLines(kwtest::readFile(node.logPath)));
            ASSERT_FALSE(texts.empty());
            EXPECT_EQ(texts.back(), " " + block + " " + errorLine);
        }
    }
}

TEST(ProgramRun, FullStandardOutputEndsWith101) {
    NodeDir node;
    setUpQuietNode(node);
    const auto result = kwtest::runProgram(node.program, node.root.path, "/dev/full");
    EXPECT_EQ(result.exitCode, 101);
}

TEST(ProgramRun, OnlyRegularVisibleMessageFilesAreRead) {
    NodeDir node;
    setUpQuietNode(node);
    kwtest::RequestFields help;
    help.subject = "%HELP";
    const std::string request = kwtest::requestMessage(help);
    // Requests that a listing of hidden files or directories would answer.
    kwtest::writeFile(node.netmailDir + "/.5.msg", request);
    kwtest::makeDirectory(node.netmailDir + "/6.msg");
    std::filesystem::create_symlink(node.netmailDir + "/.5.msg", node.netmailDir + "/7.msg");
    // Messages to other nodes: read and left alone.
    kwtest::RequestFields other = help;
    other.robotNode = 10;
    kwtest::writeFile(node.netmailDir + "/8.msg", kwtest::requestMessage(other));
    other.robotNode = 9;
    other.robotPoint = 1;
    kwtest::writeFile(node.netmailDir + "/9.MSG", kwtest::requestMessage(other));

    const auto before = kwtest::fileNames(node.netmailDir);
    const auto result = node.run();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(kwtest::fileNames(node.netmailDir), before);
    EXPECT_EQ(kwtest::readFile(node.netmailDir + "/.5.msg"), request);
    EXPECT_EQ(kwtest::outputLines(result.output).size(), 10u);
    EXPECT_EQ(kwtest::loggedTexts(kwtest::lastRunLines(kwtest::readFile(node.logPath))).size(), 5u);
}

TEST(ProgramRun, MissingNetmailDirectoryIsNoFailure) {
    NodeDir node;
    kwtest::writeFile(node.robotDir + "/passwords.lst", "");
    node.writeConfig("NETMAIL=" + node.root.path + "/nowhere\r\nLOG=" + node.logPath +
                     "\r\nPASSWORD=" + node.robotDir + "/passwords.lst\r\nCFG_TYPE=MAIL\r\n");
    EXPECT_EQ(node.run().exitCode, 0);
}

TEST(ProgramRun, ALinkedBinaryUsesTheLinksDirectory) {
    // The node's program is a symbolic link to the built binary: the
    // configuration is found in the link's directory.
    NodeDir node;
    setUpQuietNode(node);
    const std::string command = "cd " + node.root.path + " && " + node.program + " >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(kwtest::exists(node.logPath));
}
