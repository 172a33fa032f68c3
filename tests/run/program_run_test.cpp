// SPDX-License-Identifier: MIT
#include "platform/runtime_failure.h"
#include "run/program_run.h"
#include "support/fts_message.h"
#include "support/host_faults.h"
#include "support/log_lines.h"
#include "support/node_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using kwtest::block;
using kwtest::NodeDir;

namespace {

// Runs the robot from start to end and checks what it leaves behind: exit code, console lines, log
// lines, and the files in the netmail directory. Most tests start the built program in a scratch
// node, whose configuration is written first, since the robot reads it at the start. The tests
// that need the host to refuse a call run the robot inside the test process instead, with faults
// injected before the run and cleared after it. Failures are expected to surface as a numbered
// runtime error, which is the exit code of the program or the exception caught in the process.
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
    // setUpQuietNode adds two of the five lines, the standard configuration the other three; a
    // line more in either changes this number.
    expected.push_back("(5 lines) - Ok");
    expected.push_back(" " + block + " Loading Passwords...(0 lines) - Ok");
    expected.push_back(" " + block + " Reading Netmail:");
    expected.push_back("= Done, good bye.");
    EXPECT_EQ(kwtest::outputLines(result.output), expected);

    const auto lines = kwtest::crlfLines(kwtest::readFile(node.logPath));
    // Three lines of heading, the separator at index 3, then the five lines of the run.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], std::string(17, ' ') + kwtest::repeat(kwtest::rule, 12) + "[ LOG FILE]" +
                            kwtest::repeat(kwtest::rule, 13));
    EXPECT_EQ(lines[1], std::string(17, ' ') + "Keywarden V 1.7/DOS");
    EXPECT_EQ(lines[3], kwtest::repeat(kwtest::rule, 80));
    // The log differs from the console on purpose: its loading line carries no count, and it
    // closes with '= End.' and 'Log Close' where the console says good bye.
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
    // The second run may append but not rewrite. This has to be an ASSERT, because the substr
    // below throws if the log became shorter than it was.
    ASSERT_EQ(both.substr(0, first.size()), first);
    const auto added = kwtest::crlfLines(both.substr(first.size()));
    // The separator and the five lines of a quiet run; the heading is written just for a new log.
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
    // The '@' stands for the root of the case's own node, which is known only once that node
    // exists. The number in each error line is also the exit code.
    const std::vector<Case> cases = {
        {"missing configuration", "", 2, "Runtime error 2 at open @/robot/keyswap.cfg."},
        {"log in a missing directory", "LOG=@/nolog/robot.log\r\n", 3,
         "Runtime error 3 at create @/nolog/robot.log."},
        {"missing security list", "LOG=@/robot.log\r\nPASSWORD=@/none.lst\r\n", 2,
         "Runtime error 2 at open @/none.lst."},
    };
    for (const Case& c : cases) {
        NodeDir node;
        // Used on the configuration and on the expected line alike, so that both name the same
        // path. The search starts over after each replacement, so the root path itself must not
        // contain an '@'.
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
    // The log can be opened but the list is missing, so the run fails after printing 'Loading
    // Passwords...' and before completing that line with its count.
    node.writeConfig("LOG=" + node.logPath + "\r\nPASSWORD=" + node.root.path + "/none.lst\r\n");
    const auto lines = kwtest::outputLines(node.run().output);
    ASSERT_GE(lines.size(), 2u);
    // The unfinished line stands alone, without '(n lines) - Ok' and without the error text
    // attached to it.
    EXPECT_EQ(lines[lines.size() - 2], " " + block + " Loading Passwords...");
    // The log holds the loading line, the failure, and no closing line.
    const auto texts = kwtest::loggedTexts(kwtest::lastRunLines(kwtest::readFile(node.logPath)));
    ASSERT_GE(texts.size(), 2u);
    // Being last but one, the loading line is followed by a single line, the failure; '= End.' and
    // 'Log Close' are missing after a failed run.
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
    // Gets a case past the loading of the list, so that it can fail later, at the netmail
    // directory or the answer template.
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
        // Never the root directory (nor the current one) in its place.
        {"no NETMAIL key", "LOG=@/robot/keywarden.log\r\n" + emptyList, 3,
         "Runtime error 3 at list (empty NETMAIL path).", true},
        {"empty NETMAIL value", "LOG=@/robot/keywarden.log\r\nNETMAIL=\r\n" + emptyList, 3,
         "Runtime error 3 at list (empty NETMAIL path).", true},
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
        // Needed by the last case: the template named by HELP_ANSWER is opened when there is a
        // help request to answer. The other cases fail before they read a message.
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
        // Adds one for each line with the words anywhere in it, so that a log line with its prefix
        // would be counted as well as the plain console line.
        for (const std::string& line : lines)
            shown += line.find("Runtime error") != std::string::npos;
        EXPECT_EQ(shown, 1);
        if (c.logToFile) {
            const auto texts =
                kwtest::loggedTexts(kwtest::lastRunLines(kwtest::readFile(node.logPath)));
            ASSERT_FALSE(texts.empty());
            // The log's version of the failure has the block in front; the console's, checked
            // above, is the bare text.
            EXPECT_EQ(texts.back(), " " + block + " " + errorLine);
        }
    }
}

TEST(ProgramRun, FullStandardOutputEndsWith101) {
    NodeDir node;
    setUpQuietNode(node);
    // On Linux, writes to /dev/full fail as if the disk were full, so the exit code shows that a
    // failed write to standard output ends the run and is not ignored.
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
    // The link's own name is visible and it leads to a real request, so a robot that followed
    // links would answer it and change the listing compared below.
    std::filesystem::create_symlink(node.netmailDir + "/.5.msg", node.netmailDir + "/7.msg");
    // Messages to other nodes: read and left alone.
    kwtest::RequestFields other = help;
    other.robotNode = 10;
    kwtest::writeFile(node.netmailDir + "/8.msg", kwtest::requestMessage(other));
    // Back to the robot's own node number but with point 1, so that a single part of the address
    // differs from 2:5020/9.
    other.robotNode = 9;
    other.robotPoint = 1;
    kwtest::writeFile(node.netmailDir + "/9.MSG", kwtest::requestMessage(other));

    const auto before = kwtest::fileNames(node.netmailDir);
    const auto result = node.run();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(kwtest::fileNames(node.netmailDir), before);
    EXPECT_EQ(kwtest::readFile(node.netmailDir + "/.5.msg"), request);
    // Five banner lines and the five lines of a quiet run, as in the first test: nothing may be
    // said about any of these files.
    EXPECT_EQ(kwtest::outputLines(result.output).size(), 10u);
    // The same five texts that a run over an empty directory logs.
    EXPECT_EQ(kwtest::loggedTexts(kwtest::lastRunLines(kwtest::readFile(node.logPath))).size(), 5u);
}

TEST(ProgramRun, MissingNetmailDirectoryIsNoFailure) {
    NodeDir node;
    kwtest::writeFile(node.robotDir + "/passwords.lst", "");
    // The directory is named but does not exist, and the run still ends with 0. An empty NETMAIL
    // value or a path that leads to a file ends with 3 instead.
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
    // The result is 0 only if both the cd and the robot succeeded; the shell gets the paths
    // unquoted, so they must hold no spaces.
    EXPECT_EQ(std::system(command.c_str()), 0);
    // The log's path is given in keyswap.cfg, so the log can be there only if the configuration
    // next to the link was read.
    EXPECT_TRUE(kwtest::exists(node.logPath));
}

namespace {

// A node that answers help requests from 2:5020/1 at 2:5020/9.
void setUpHelpNode(const NodeDir& node, const std::string& logSetting) {
    // An empty list is enough, since a help request is answered without an entry for its sender.
    // The log setting is written as given: a path for a file, or an empty value for standard
    // output.
    kwtest::writeFile(node.robotDir + "/passwords.lst", "");
    kwtest::writeFile(node.robotDir + "/help.txt", "Send OLD,NEW.\n");
    node.writeConfig("NETMAIL=" + node.netmailDir + "\r\nLOG=" + logSetting +
                     "\r\nPASSWORD=" + node.robotDir +
                     "/passwords.lst\r\nCFG_TYPE=MAIL\r\nROBOT_ADDRESS=2,2:5020/9\r\n"
                     "HELP_ANSWER=help.txt\r\n");
}

std::string helpRequest() {
    kwtest::RequestFields help;
    help.subject = "%HELP";
    return kwtest::requestMessage(help);
}

// The records of a run in the test's own process (where the host can be made
// to fail) on node, its console written to consolePath.
void prepareRunInProcess(kw::RunRecords& records, const NodeDir& node,
                         const std::string& consolePath) {
    // Set by hand, because no program path is judged in the process; the slash at the end belongs
    // to it.
    records.configuration.programDirectory = node.robotDir + "/";
    // The caller has to close this descriptor after the run, also when the run ended with an
    // exception.
    records.report.console.descriptor =
        ::open(consolePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

// Counts whole lines that are equal, so an expected line needs its exact leading spaces.
long countOf(const std::vector<std::string>& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
}

} // namespace

TEST(ProgramRun, AFileShorterThanAHeaderIsReportedOnceAndLeftAlone) {
    // From an empty file up to 189 bytes, one less than the 190 bytes of the fixed header of an
    // FTS-0001 stored message.
    for (const std::size_t size : {0, 1, 100, 189}) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        NodeDir node;
        setUpHelpNode(node, node.logPath);
        // The beginning of a valid request, so that the length is the one thing wrong with it.
        const std::string cut = helpRequest().substr(0, size);
        kwtest::writeFile(node.netmailDir + "/3.msg", cut);
        // The request is deleted and frees number 2, yet the answer becomes 4.msg: it is numbered
        // after the highest name present, which is 3.msg.
        kwtest::writeFile(node.netmailDir + "/2.msg", helpRequest());

        const auto result = node.run();
        EXPECT_EQ(result.exitCode, 0);
        // The part that console and log share; the console puts two spaces in front of it, the
        // logged text has one.
        const std::string event =
            block + " Not a message: 3.msg (" + std::to_string(size) + " bytes)";
        EXPECT_EQ(countOf(kwtest::outputLines(result.output), "  " + event), 1);
        const auto texts =
            kwtest::loggedTexts(kwtest::lastRunLines(kwtest::readFile(node.logPath)));
        EXPECT_EQ(countOf(texts, " " + event), 1);
        EXPECT_EQ(kwtest::readFile(node.netmailDir + "/3.msg"), cut);
        // The request next to it is answered all the same; the file's name
        // still holds its number.
        EXPECT_EQ(kwtest::fileNames(node.netmailDir), (std::vector<std::string>{"3.msg", "4.msg"}));
        EXPECT_EQ(countOf(texts, " + Created answer message(4.msg)"), 1);
    }
}

TEST(ProgramRun, ANotAMessageLineGoesToTheLogFirst) {
    NodeDir node;
    setUpHelpNode(node, ""); // log lines on standard output too
    kwtest::writeFile(node.netmailDir + "/3.msg", "short");
    const auto result = node.run();
    EXPECT_EQ(result.exitCode, 0);
    const auto lines = kwtest::outputLines(result.output);
    // This finds the console's line and not the log's, because the log line has a prefix and a CR
    // at its end and so is not equal to the text.
    const auto console =
        std::find(lines.begin(), lines.end(), "  " + block + " Not a message: 3.msg (5 bytes)");
    // Both checks are needed before stepping back: the line must have been found, and there must
    // be one in front of it.
    ASSERT_NE(console, lines.end());
    ASSERT_NE(console, lines.begin());
    const std::string logLine = *(console - 1);
    EXPECT_TRUE(logLine.ends_with("  " + block + " Not a message: 3.msg (5 bytes)\r")) << logLine;
    // The lines were split at LF, so the CR of the log line is still there and is cut off before
    // its text is taken out.
    EXPECT_EQ(kwtest::loggedTexts({logLine.substr(0, logLine.size() - 1)}),
              std::vector<std::string>{" " + block + " Not a message: 3.msg (5 bytes)"});
}

TEST(ProgramRun, ANetmailPathThatIsAFileEndsTheRunWith3) {
    NodeDir node;
    setUpHelpNode(node, node.logPath);
    kwtest::writeFile(node.root.path + "/file", "");
    // Replaces the configuration written by setUpHelpNode, whose empty password list is still
    // used.
    node.writeConfig("NETMAIL=" + node.root.path + "/file\r\nLOG=" + node.logPath +
                     "\r\nPASSWORD=" + node.robotDir + "/passwords.lst\r\nCFG_TYPE=MAIL\r\n");
    const auto result = node.run();
    EXPECT_EQ(result.exitCode, 3);
    const auto lines = kwtest::outputLines(result.output);
    ASSERT_FALSE(lines.empty());
    // The listing adds a slash to the configured path, and the full stop ends the error line;
    // hence 'file/.'.
    EXPECT_EQ(lines.back(), "Runtime error 3 at list " + node.root.path + "/file/.");
    const auto texts = kwtest::loggedTexts(kwtest::lastRunLines(kwtest::readFile(node.logPath)));
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], " " + block + " Reading Netmail:");
    EXPECT_EQ(texts.back(), " " + block + " Runtime error 3 at list " + node.root.path + "/file/.");
}

// In the test's own process, where the host can be made to refuse the listing.
TEST(ProgramRun, ANetmailDirectoryThatCannotBeListedEndsTheRun) {
    struct Case {
        const char* name;
        int osError;
        int number;
    };
    // The same failing call leads to different runtime errors, depending on the reason the host
    // gives.
    const Case cases[] = {{"access denied", EACCES, 5}, {"not a directory", ENOTDIR, 3}};
    for (const Case& c : cases) {
        NodeDir node;
        setUpHelpNode(node, node.logPath);
        kwtest::writeFile(node.netmailDir + "/4.msg", helpRequest());
        kw::RunRecords records;
        prepareRunInProcess(records, node, node.root.path + "/console");
        // Both listings fail: the removal of leftovers (which then finds
        // none) and the scan.
        kwtest::injectFault("opendir", node.netmailDir, 0, c.osError);
        // One fault for each of the two listings. With a single one, the removal of leftovers
        // would use it up and the scan would succeed.
        kwtest::injectFault("opendir", node.netmailDir, 0, c.osError);
        try {
            kw::runRobot(records);
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const kw::RuntimeFailure& failure) {
            // In the process the failure arrives as an exception; its number is what the program
            // would use as exit code, and its location is the part after 'at' in the error line.
            EXPECT_EQ(failure.number, c.number) << c.name;
            EXPECT_EQ(failure.location, "list " + node.netmailDir + "/") << c.name;
        }
        // Cleared before the checks, which list the same directory, and before the next case, so
        // that no unused fault carries over.
        kwtest::clearFaults();
        ::close(records.report.console.descriptor);
        // The request has to survive unchanged: a run that cannot list the directory neither
        // deletes nor answers it.
        EXPECT_EQ(kwtest::readFile(node.netmailDir + "/4.msg"), helpRequest()) << c.name;
        EXPECT_EQ(kwtest::fileNames(node.netmailDir), std::vector<std::string>{"4.msg"});
    }
}

// In the test's own process: the host says the file is gone when the run
// opens it, as after a tosser's export between the listing and the opening.
TEST(ProgramRun, AMessageGoneSinceTheListingIsSkippedWithoutAReport) {
    NodeDir node;
    setUpHelpNode(node, node.logPath);
    kwtest::writeFile(node.netmailDir + "/4.msg", helpRequest());
    kwtest::writeFile(node.netmailDir + "/6.msg", helpRequest());
    kw::RunRecords records;
    const std::string consolePath = node.root.path + "/console";
    prepareRunInProcess(records, node, consolePath);
    // The file stays on the disk; just the robot's attempt to open it is told that it does not
    // exist.
    kwtest::injectFault("open", "/4.msg", 0, ENOENT);
    // Starts at a value that is not the expected one, so that a run ended by an exception cannot
    // pass the check for 0.
    int exitCode = -1;
    try {
        exitCode = kw::runRobot(records);
    } catch (const kw::RuntimeFailure& failure) {
        // Caught here so that the faults are still cleared and the console closed before the test
        // goes on.
        ADD_FAILURE() << failure.location;
    }
    kwtest::clearFaults();
    ::close(records.report.console.descriptor);
    EXPECT_EQ(exitCode, 0);
    // Only 6.msg was handled (deleted and answered); nothing is said of 4.msg.
    const std::vector<std::string> names = kwtest::fileNames(node.netmailDir);
    // These are 4.msg, still there because its absence was merely pretended, and the answer to
    // 6.msg.
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(std::count(names.begin(), names.end(), "4.msg"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "6.msg"), 0);
    const std::string console = kwtest::readFile(consolePath);
    EXPECT_EQ(console.find("4.msg"), std::string::npos) << console;
    // One report for two requests: that of 6.msg. Both have the same sender, so a handled 4.msg
    // would make the count 2.
    EXPECT_EQ(countOf(kwtest::outputLines(console), "  ? Found Help Request from 2:5020/1.0"), 1);
    EXPECT_NE(console.find("= Done, good bye."), std::string::npos);
}

TEST(ProgramRun, ControlBytesOfFileNamesAndPathsAreShownAsQuestionMarks) {
    // Neither the console nor the log ever gets an escape sequence from a
    // name: a "not a message" line, and a runtime error location.
    const std::string escName = "3\x1b[2J\x7f.msg";
    {
        NodeDir node;
        setUpHelpNode(node, node.logPath);
        kwtest::writeFile(node.netmailDir + "/" + escName, "short");
        const auto result = node.run();
        EXPECT_EQ(result.exitCode, 0);
        // Each control byte becomes one question mark and the rest stays: ESC and 0x7F are
        // replaced, while '[2J' between them is printable and remains as harmless text.
        const std::string event = block + " Not a message: 3?[2J?.msg (5 bytes)";
        EXPECT_EQ(countOf(kwtest::outputLines(result.output), "  " + event), 1);
        const auto texts =
            kwtest::loggedTexts(kwtest::lastRunLines(kwtest::readFile(node.logPath)));
        EXPECT_EQ(countOf(texts, " " + event), 1);
        EXPECT_EQ(result.output.find('\x1b'), std::string::npos);
    }
    {
        NodeDir node;
        setUpHelpNode(node, node.logPath);
        // The path holds ESC and BEL and leads to a file, so the listing fails with 3 and the path
        // gets into the error line.
        const std::string file = node.root.path + "/net\x1b]0;x\x07mail";
        kwtest::writeFile(file, "");
        node.writeConfig("NETMAIL=" + file + "\r\nLOG=" + node.logPath +
                         "\r\nPASSWORD=" + node.robotDir + "/passwords.lst\r\nCFG_TYPE=MAIL\r\n");
        const auto result = node.run();
        EXPECT_EQ(result.exitCode, 3);
        const std::string errorLine =
            "Runtime error 3 at list " + node.root.path + "/net?]0;x?mail/.";
        const auto lines = kwtest::outputLines(result.output);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), errorLine);
        const auto texts =
            kwtest::loggedTexts(kwtest::lastRunLines(kwtest::readFile(node.logPath)));
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), " " + block + " " + errorLine);
        EXPECT_EQ(result.output.find('\x1b'), std::string::npos);
    }
    {
        // A robot directory whose name holds ESC: the configuration report
        // and a missing configuration's error line.
        NodeDir node;
        const std::string robotDir = node.root.path + "/ro\x1b[8mbot";
        kwtest::makeDirectory(robotDir);
        // The robot is started through a link in the oddly named directory, as that is where it
        // looks for keyswap.cfg. None is written there, so the run ends with error 2.
        std::filesystem::create_symlink(KEYWARDEN_BINARY, robotDir + "/keywarden");
        const auto result = kwtest::runProgram(robotDir + "/keywarden", node.root.path);
        EXPECT_EQ(result.exitCode, 2);
        const std::string shownDir = node.root.path + "/ro?[8mbot";
        const auto lines = kwtest::outputLines(result.output);
        ASSERT_GE(lines.size(), 2u);
        // The path is printed twice, in the progress line and in the error line, and both have to
        // be cleaned. The progress line stays without its count because the file could not be
        // opened.
        EXPECT_EQ(lines[lines.size() - 2],
                  " " + block + " Reading CFG..." + shownDir + "/keyswap.cfg");
        EXPECT_EQ(lines.back(), "Runtime error 2 at open " + shownDir + "/keyswap.cfg.");
        EXPECT_EQ(result.output.find('\x1b'), std::string::npos);
    }
}

TEST(ProgramRun, NothingTheRunCreatesIsWritableByOthersWhateverTheUmask) {
    for (const mode_t mask : {mode_t{0}, mode_t{022}}) {
        // The number is shown in decimal: 022 appears as 18.
        SCOPED_TRACE("umask " + std::to_string(mask));
        NodeDir node;
        setUpHelpNode(node, node.logPath); // the log does not exist yet
        kwtest::writeFile(node.netmailDir + "/2.msg", helpRequest());
        // The mask belongs to the whole process and is inherited by the robot. It is put back
        // right after the run, before the first ASSERT, which could leave the test with the mask
        // still changed.
        const mode_t previous = ::umask(mask);
        const auto result = node.run();
        ::umask(previous);
        ASSERT_EQ(result.exitCode, 0);
        // The request is gone; its answer is the one file left.
        const std::vector<std::string> names = kwtest::fileNames(node.netmailDir);
        ASSERT_EQ(names.size(), 1u);
        // One file would also be left if the request had not been handled; the different content
        // shows that it is the answer.
        ASSERT_NE(kwtest::readFile(node.netmailDir + "/" + names[0]), helpRequest());
        for (const std::string& path : {node.netmailDir + "/" + names[0], node.logPath}) {
            struct stat info {};
            ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
            // With umask 0 the result is 0664, so write permission for others is withheld by the
            // robot itself. With 022 it is 0644, where the mask already removes that bit and the
            // group's too.
            EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask & ~mode_t{S_IWOTH}) << path;
        }
    }
}
