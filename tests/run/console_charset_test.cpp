// SPDX-License-Identifier: MIT
#include "support/command_run.h"
#include "support/node_dir.h"

#include <gtest/gtest.h>

// The robot's console shows "■" and "─" as the bytes 0xFE and 0xC4, except on
// a terminal whose locale uses UTF-8; a log file keeps the bytes unless
// LOG_CHARSET=UTF-8.

namespace {

// Starts the robot in scratch nodes, through a pipe or on a terminal, and searches what it prints
// and logs for the block and rule characters as single bytes or as UTF-8. The locale reaches the
// robot through LC_ALL in its environment, and the choice between runCommand and runOnTerminal
// decides what its standard output is. The nodes have an empty password list and no requests, so
// the output consists of the run's own lines. Most checks come in pairs: the expected form has to
// be there and the other form must be missing.
void setUpQuietNode(const kwtest::NodeDir& node) {
    kwtest::writeFile(node.robotDir + "/passwords.lst", "");
    node.writeConfig(node.standardConfig(node.robotDir + "/passwords.lst",
                                         "CFG_TYPE=MAIL\r\nROBOT_ADDRESS=2,2:5020/9.1\r\n"));
}

// Compares bytes, not characters, so it also works on text that is not valid UTF-8.
bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(ConsoleCharset, BytesOnPipesAndNonUtf8TerminalsUtf8OnAUtf8Terminal) {
    struct Case {
        std::string name;
        bool terminal;
        std::string locale;
        bool utf8;
    };
    // Terminal and locale are varied separately, to show that neither of them alone switches the
    // console to UTF-8.
    const std::vector<Case> cases = {
        {"pipe, UTF-8 locale", false, "C.UTF-8", false},
        {"pipe, C locale", false, "C", false},
        {"terminal, C locale", true, "C", false},
        {"terminal, UTF-8 locale", true, "C.UTF-8", true},
    };
    for (const Case& c : cases) {
        kwtest::NodeDir node;
        setUpQuietNode(node);
        kwtest::CommandSetup setup;
        setup.workingDirectory = node.root.path;
        // LC_ALL takes precedence over LANG and the other LC_ variables, so the locale of the
        // machine running the tests does not decide the result.
        setup.env = {{"LC_ALL", c.locale}};
        const auto result = c.terminal ? kwtest::runOnTerminal({node.program}, setup)
                                       : kwtest::runCommand({node.program}, setup);
        EXPECT_EQ(result.exitCode, 0) << c.name;
        const std::string block = c.utf8 ? kwtest::utf8Block : kwtest::block;
        // The rule is a string because its length depends on the form: 36 of them are 36 bytes in
        // one case and 108 in the other, as U+2500 takes three bytes in UTF-8.
        const std::string rule = c.utf8 ? kwtest::utf8Rule : kwtest::rule;
        EXPECT_TRUE(holds(result.out, "     " + kwtest::repeat(rule, 36))) << c.name;
        EXPECT_TRUE(holds(result.out, " " + block + " Reading Netmail:")) << c.name;
        if (c.utf8) {
            EXPECT_FALSE(holds(result.out, kwtest::block)) << c.name;
            // A search for the single byte works here because the UTF-8 forms of the two
            // characters, E2 96 A0 and E2 94 80, contain neither 0xFE nor 0xC4.
            EXPECT_FALSE(holds(result.out, kwtest::rule)) << c.name;
        } else {
            EXPECT_FALSE(holds(result.out, kwtest::utf8Block)) << c.name;
        }
        // The log is a file: always the bytes.
        const std::string log = kwtest::readFile(node.logPath);
        EXPECT_TRUE(holds(log, kwtest::repeat(kwtest::rule, 80))) << c.name;
        EXPECT_TRUE(holds(log, " " + kwtest::block + " Log Open")) << c.name;
        EXPECT_FALSE(holds(log, kwtest::utf8Block)) << c.name;
    }
}

TEST(ConsoleCharset, ALogOnStandardOutputIsShownInTheConsolesCharacters) {
    for (const bool terminal : {false, true}) {
        kwtest::NodeDir node;
        kwtest::writeFile(node.robotDir + "/passwords.lst", "");
        // There is no LOG key, which sends the log lines to standard output, in between the
        // console's own.
        node.writeConfig("NETMAIL=" + node.netmailDir + "\r\nPASSWORD=" + node.robotDir +
                         "/passwords.lst\r\nCFG_TYPE=MAIL\r\n");
        kwtest::CommandSetup setup;
        setup.workingDirectory = node.root.path;
        setup.env = {{"LC_ALL", "C.UTF-8"}};
        const auto result = terminal ? kwtest::runOnTerminal({node.program}, setup)
                                     : kwtest::runCommand({node.program}, setup);
        EXPECT_EQ(result.exitCode, 0) << terminal;
        const std::string rule = terminal ? kwtest::utf8Rule : kwtest::rule;
        const std::string block = terminal ? kwtest::utf8Block : kwtest::block;
        // The run separator and a log line, among the console's own lines.
        // (A terminal turns the LF of CR LF into CR LF again.)
        EXPECT_TRUE(holds(result.out, kwtest::repeat(rule, 80) + "\r")) << terminal;
        // The search stops at the CR, so that it fits both outputs: the line ends with CR LF on
        // the pipe and with CR CR LF on the terminal.
        EXPECT_TRUE(holds(result.out, " " + block + " Log Open\r")) << terminal;
        if (terminal) {
            EXPECT_FALSE(holds(result.out, kwtest::block));
            EXPECT_FALSE(holds(result.out, kwtest::rule));
        }
    }
}

// LOG_CHARSET=UTF-8 changes the log file only: banner, separator and every
// line get U+25A0 and U+2500; the console keeps its own rule.
TEST(ConsoleCharset, AUtf8LogLeavesTheConsoleToItsOwnRule) {
    // The locale is UTF-8 both times, so the console's form depends on the terminal alone while
    // the log's must not change.
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "terminal" : "pipe");
        kwtest::NodeDir node;
        kwtest::writeFile(node.robotDir + "/passwords.lst", "");
        node.writeConfig(node.standardConfig(node.robotDir + "/passwords.lst",
                                             "CFG_TYPE=MAIL\r\nLOG_CHARSET=UTF-8\r\n"));
        kwtest::CommandSetup setup;
        setup.workingDirectory = node.root.path;
        setup.env = {{"LC_ALL", "C.UTF-8"}};
        const auto result = terminal ? kwtest::runOnTerminal({node.program}, setup)
                                     : kwtest::runCommand({node.program}, setup);
        EXPECT_EQ(result.exitCode, 0);
        const std::string block = terminal ? kwtest::utf8Block : kwtest::block;
        EXPECT_TRUE(holds(result.out, " " + block + " Reading Netmail:"));

        const std::string log = kwtest::readFile(node.logPath);
        EXPECT_TRUE(holds(log, std::string(17, ' ') + kwtest::repeat(kwtest::utf8Rule, 12) +
                                   "[ LOG FILE]" + kwtest::repeat(kwtest::utf8Rule, 13) + "\r\n"));
        // The line ends on both sides make sure that the separator is exactly 80 characters long
        // and stands on a line of its own.
        EXPECT_TRUE(holds(log, "\r\n" + kwtest::repeat(kwtest::utf8Rule, 80) + "\r\n"));
        EXPECT_TRUE(holds(log, "  " + kwtest::utf8Block + " Log Open\r\n"));
        EXPECT_TRUE(holds(log, "  " + kwtest::utf8Block + " Log Close\r\n"));
        // Searching the whole file also covers the lines that are not compared one by one above.
        EXPECT_FALSE(holds(log, kwtest::block));
        EXPECT_FALSE(holds(log, kwtest::rule));
    }
}
