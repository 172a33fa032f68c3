// SPDX-License-Identifier: MIT
#include "tool/show_command.h"

#include "support/fts_message.h"
#include "tool/robot_dir.h"

#include <gtest/gtest.h>

using kwtest::RobotDir;

namespace {

// Checks what the show command prints for stored netmail messages. Most tests build a RobotDir,
// write message files into its netmail directory, run the tool as a child process and search its
// output for whole lines. The subject of a request to the robot counts as confidential, so the
// tests also look at when it is masked. The names of attribute bits are tested by a direct call,
// without a process.
bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A request to the robot of RobotDir (2:5020/9.1) from 2:5020/1.
std::string requestTo(int robotPoint, const std::string& subject) {
    kwtest::RequestFields fields;
    fields.subject = subject;
    fields.robotPoint = robotPoint;
    // Each \r ends a line of the body and \x01 opens a control line, which show prints as ^A. The
    // hex escape stops after 01 because V is no hex digit; a text beginning with A to F would be
    // swallowed into it.
    fields.body = "Please change it.\r\x01Via 2:5020/9 keywarden\r";
    return kwtest::requestMessage(fields);
}

} // namespace

TEST(ToolShow, ShowsHeaderAddressesAttributesKludgesAndBody) {
    RobotDir robot;
    kwtest::writeFile(robot.netmail + "/2.msg", requestTo(1, "secret,better"));
    const auto result = kwtest::runTool({"show", "--dir", robot.dir, robot.netmail + "/2.msg"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Each line is looked for on its own, so neither the order of the lines nor further output
    // matters. The final newline in each pins the end of the line. 0x0101 is 0x0001 (Private) plus
    // 0x0100 (Local), and TOPT 1 comes from the robot point passed to requestTo.
    for (const std::string& line : {
             std::string(" ") + kwtest::block + " " + robot.netmail + "/2.msg\n",
             std::string("From:       Ivan Petrov, 2:5020/1.0\n"),
             std::string("To:         Keywarden, 2:5020/9.1\n"),
             std::string("Date:       21 Dec 26  22:15:07\n"),
             std::string("Attributes: 0x0101 Private Local\n"),
             std::string("  ^AINTL 2:5020/9 2:5020/1\n"),
             std::string("  ^ATOPT 1\n"),
             std::string("  ^AMSGID: 2:5020/1 1234abcd\n"),
             std::string("  ^AVia 2:5020/9 keywarden\n"),
             std::string("\nPlease change it.\n"),
         })
        EXPECT_TRUE(holds(result.out, line)) << line << "in\n" << result.out;
}

TEST(ToolShow, ARequestsSubjectIsMaskedUnlessRevealed) {
    RobotDir robot;
    kwtest::writeFile(robot.netmail + "/2.msg", requestTo(1, "secret,better"));
    kwtest::writeFile(robot.netmail + "/3.msg", requestTo(0, "Lunch on Friday?"));
    kwtest::writeFile(robot.netmail + "/4.msg", requestTo(1, "%help"));
    struct Case {
        std::string name;
        std::vector<std::string> options;
        std::string file;
        std::string subjectLine;
    };
    const std::string masked = "Subject:    ******** (a request to the robot: --reveal shows it)";
    // Masking depends on the addressee and on the subject. Point 1 is the robot, so its request is
    // masked, while %help to the same point is shown. 3.msg goes to point 0: with --dir its
    // subject is printed, but without a known configuration the same file is masked, since show
    // cannot tell whose message it is.
    const std::vector<Case> cases = {
        {"request", {"--dir", robot.dir}, "2.msg", masked},
        {"request revealed",
         {"--dir", robot.dir, "--reveal"},
         "2.msg",
         "Subject:    secret,better"},
        {"message to the node itself",
         {"--dir", robot.dir},
         "3.msg",
         "Subject:    Lunch on Friday?"},
        {"help request", {"--dir", robot.dir}, "4.msg", "Subject:    %help"},
        {"no configuration known",
         {},
         "3.msg",
         "Subject:    ******** (no robot configuration known: --reveal shows it)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"show"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(robot.netmail + "/" + c.file);
        const auto result = kwtest::runTool(args);
        EXPECT_EQ(result.exitCode, 0) << c.name;
        EXPECT_TRUE(holds(result.out, c.subjectLine + "\n")) << c.name << "\n" << result.out;
        // Besides the subject line, the word may not turn up anywhere else in the output, such as
        // in a kludge or the body. Only the case run with --reveal is exempt.
        if (c.subjectLine != "Subject:    secret,better") {
            EXPECT_FALSE(holds(result.out, "secret")) << c.name;
        }
    }
}

TEST(ToolShow, FilesThatAreNoMessagesAreReportedAndTheOthersShown) {
    RobotDir robot;
    kwtest::writeFile(robot.netmail + "/2.msg", std::string(100, 'x'));
    kwtest::writeFile(robot.netmail + "/3.msg", requestTo(1, "a,b"));
    // The good file comes last on purpose: its header appears only if show goes on after a file
    // that is too short (100 bytes of the 190 needed) and one that does not exist. The exit code
    // still tells of the failures.
    const auto result = kwtest::runTool({"show", "--dir", robot.dir, robot.netmail + "/2.msg",
                                         robot.netmail + "/9.msg", robot.netmail + "/3.msg"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(holds(result.err, "keywarden-tool: " + robot.netmail +
                                      "/2.msg: not a stored message (100 bytes, fewer than 190)"))
        << result.err;
    EXPECT_TRUE(holds(result.err, "keywarden-tool: cannot open " + robot.netmail +
                                      "/9.msg: file not found (runtime error 2)"))
        << result.err;
    EXPECT_TRUE(holds(result.out, "From:       Ivan Petrov, 2:5020/1.0\n"));
}

TEST(ToolShow, BadCommandLines) {
    RobotDir robot;
    EXPECT_EQ(kwtest::runTool({"show"}).exitCode, 64);
    EXPECT_EQ(kwtest::runTool({"show", "--reveal"}).exitCode, 64);
    EXPECT_EQ(kwtest::runTool({"show", "--dir"}).exitCode, 64);
    // The command line is well formed here, so the missing directory gives 1 and not the usage
    // code 64. The complaint is about the configuration, although x.msg does not exist either.
    const auto noConfig = kwtest::runTool({"show", "--dir", robot.root / "none", "x.msg"});
    EXPECT_EQ(noConfig.exitCode, 1);
    EXPECT_TRUE(holds(noConfig.err, "no keyswap.cfg can be read in")) << noConfig.err;
}

TEST(ToolShow, AttributeBitsByName) {
    // Names follow the bits from low to high: 0x0181 is 0x0001 + 0x0080 + 0x0100, and 0x8012 is
    // 0x0002 + 0x0010 + 0x8000.
    EXPECT_EQ(kw::attributeNames(0x0181), "Private KillSent Local");
    EXPECT_EQ(kw::attributeNames(0), "");
    EXPECT_EQ(kw::attributeNames(0x8012), "Crash FileAttach FileUpdateRequest");
}

TEST(ToolShow, OnAUtf8TerminalTheRuleIsUtf8) {
    RobotDir robot;
    kwtest::writeFile(robot.netmail + "/2.msg", requestTo(1, "a,b"));
    kwtest::CommandSetup setup;
    setup.env = {{"LC_ALL", "C.UTF-8"}};
    // Unlike runTool, this takes the whole command, so the binary has to be named first.
    const auto result = kwtest::runOnTerminal(
        {KEYWARDEN_TOOL_BINARY, "show", "--dir", robot.dir, robot.netmail + "/2.msg"}, setup);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(holds(result.out, kwtest::repeat(kwtest::utf8Rule, 40))) << result.out;
    EXPECT_TRUE(holds(result.out, " " + kwtest::utf8Block + " ")) << result.out;
    EXPECT_FALSE(holds(result.out, kwtest::rule));
}
