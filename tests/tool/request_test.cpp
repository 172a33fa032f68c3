// SPDX-License-Identifier: MIT
#include "support/fts_message.h"
#include "tool/robot_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using kwtest::RobotDir;

namespace {

// Runs the tool's request command against a robot's netmail directory and decodes the message file
// it leaves there. The tests cover the stored fields, the choice of file number, the refusals and
// the lock shared with the robot. One test carries a request through a real robot run, to the
// changed password list and the answer. Most command lines come from one helper, and a refused
// request must leave the netmail directory as it was.
bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The netmail directory stays last, because a test inserts an option just before it. A subject of
// "-" makes the tool read the subject from standard input.
std::vector<std::string> requestArgs(const RobotDir& robot, const std::string& subject) {
    return {"request",     "--from",      "2:5020/1",  "--to",  "2:5020/9.1",
            "--from-name", "Ivan Petrov", "--subject", subject, robot.netmail};
}

} // namespace

TEST(ToolRequest, WritesAMessageAsATosserWould) {
    RobotDir robot;
    const auto result = kwtest::runTool(requestArgs(robot, "secret,better"));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The directory starts empty, and the first number given out is 2, not 1.
    EXPECT_EQ(result.out, robot.netmail + "/2.msg\n");
    const kwtest::FtsMessage message =
        kwtest::decodeMessage(kwtest::readFile(robot.netmail + "/2.msg"));
    EXPECT_EQ(message.fromUserName, "Ivan Petrov");
    EXPECT_EQ(message.toUserName, "Keywarden");
    EXPECT_EQ(message.subject, "secret,better");
    EXPECT_EQ(message.origNet, 5020);
    EXPECT_EQ(message.origNode, 1);
    EXPECT_EQ(message.destNet, 5020);
    // The node field cannot hold the point of 2:5020/9.1; the point travels in the TOPT line
    // checked below.
    EXPECT_EQ(message.destNode, 9);
    EXPECT_EQ(message.attribute, 0x0001) << "Private, as tossed: a scan leaves it alone";
    // The robot's own writer ends kludge lines with CR LF; readers skip the LF.
    const std::string kludges = "\x01INTL 2:5020/9 2:5020/1\r\n\x01MSGID: 2:5020/1.0 ";
    // Only the start is compared. The expected text stops after the address in MSGID, since what
    // follows it is not fixed here.
    EXPECT_EQ(message.text.substr(0, kludges.size()), kludges);
    // The literal is split after \x01 because F is a hex digit: unsplit, \x01F would be read as
    // one escape. T is none, so TOPT needs no split.
    EXPECT_TRUE(holds(message.text, "\r\n\x01"
                                    "FMPT 0\r\n\x01TOPT 1\r\n"));
}

TEST(ToolRequest, LocalMarksTheMessageForATossersScan) {
    RobotDir robot;
    auto args = requestArgs(robot, "secret,better");
    // Goes in before the last argument, so that the directory still ends the command line.
    args.insert(args.end() - 1, "--local");
    const auto result = kwtest::runTool(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto message = kwtest::decodeMessage(kwtest::readFile(robot.netmail + "/2.msg"));
    EXPECT_EQ(message.attribute, 0x0101) << "Private and Local";
}

TEST(ToolRequest, TheRobotHandlesTheRequest) {
    RobotDir robot;
    ASSERT_EQ(kwtest::runTool(requestArgs(robot, "secret,better")).exitCode, 0);
    const auto run = kwtest::runCommand({robot.dir + "/keywarden"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(holds(run.out, "  - Password(********) for 2:5020/1.0 has changed to(********)"))
        << run.out;
    // The request came from 2:5020/1 with a lower-case password; the list holds the address with
    // its point 0 and the password in upper case.
    EXPECT_EQ(kwtest::readFile(robot.list), "2:5020/1.0           BETTER\n");
    // The request is gone; the answer never takes its number (a tosser
    // scanning meanwhile may have made it its highwater mark).
    EXPECT_EQ(kwtest::fileNames(robot.netmail), std::vector<std::string>{"3.msg"});
    const auto answer = kwtest::decodeMessage(kwtest::readFile(robot.netmail + "/3.msg"));
    EXPECT_EQ(answer.fromUserName, "Keywarden");
    EXPECT_EQ(answer.toUserName, "Ivan Petrov");
    // The 0x0101 of a Local request with bit 0x0080 added.
    EXPECT_EQ(answer.attribute, 0x0181);
}

TEST(ToolRequest, TheSubjectCanComeFromStandardInput) {
    RobotDir robot;
    kwtest::CommandSetup setup;
    // The line end closes the input and must not become part of the subject.
    setup.input = "secret,better\n";
    const auto result = kwtest::runTool(requestArgs(robot, "-"), setup);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto message = kwtest::decodeMessage(kwtest::readFile(robot.netmail + "/2.msg"));
    EXPECT_EQ(message.subject, "secret,better");
}

TEST(ToolRequest, TakesANewNumberAndNeverOverwrites) {
    RobotDir robot;
    // The content is no message at all, so the number has to come from the file name: the highest,
    // 7, gives 8, and the free numbers below it are not filled.
    kwtest::writeFile(robot.netmail + "/7.msg", "not mine");
    const auto result = kwtest::runTool(requestArgs(robot, "%HELP"));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, robot.netmail + "/8.msg\n");
    EXPECT_EQ(kwtest::readFile(robot.netmail + "/7.msg"), "not mine");
    EXPECT_EQ(kwtest::fileNames(robot.netmail), (std::vector<std::string>{"7.msg", "8.msg"}));
}

TEST(ToolRequest, RefusesWhatItCannotWrite) {
    RobotDir robot;
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string complaint;
    };
    const std::string nowhere = robot.root / "nowhere";
    // The first five are faults of the command line and give 64; a directory that does not exist
    // gives 1. The long subject has 72 characters, one more than allowed.
    const std::vector<Case> cases = {
        {{"request", "--from", "2:5020", "--to", "2:5020/9.1", "--subject", "a,b", robot.netmail},
         64,
         "--from '2:5020' is not an address"},
        {{"request", "--from", "2:5020/1", "--to", "fido", "--subject", "a,b", robot.netmail},
         64,
         "--to 'fido' is not an address"},
        {{"request", "--from", "2:5020/1", "--to", "2:5020/9.1", robot.netmail},
         64,
         "--from, --to and --subject are needed"},
        {{"request", "--from", "2:5020/1", "--to", "2:5020/9.1", "--subject", "a,b"},
         64,
         "give one netmail directory"},
        {{"request", "--from", "2:5020/1", "--to", "2:5020/9.1", "--subject", std::string(72, 'x'),
          robot.netmail},
         64,
         "the subject is longer than 71 characters"},
        {{"request", "--from", "2:5020/1", "--to", "2:5020/9.1", "--subject", "a,b", nowhere},
         1,
         nowhere + " is no directory"},
    };
    for (const Case& c : cases) {
        const auto result = kwtest::runTool(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.complaint;
        EXPECT_TRUE(holds(result.err, c.complaint)) << c.complaint << ": " << result.err;
    }
    // An empty standard input gives no subject.
    const auto empty = kwtest::runTool(requestArgs(robot, "-"));
    EXPECT_EQ(empty.exitCode, 64);
    // The directory is shared by the cases above, so this also shows that none of them left a
    // message or a temporary file.
    EXPECT_TRUE(kwtest::fileNames(robot.netmail).empty());
}

// A run of the robot removes temporary files it finds in its netmail
// directory: while one (or a tosser under the same lock) holds it, request
// writes nothing and asks to try again.
TEST(ToolRequest, WaitsForNoRunWhileTheNetmailDirectoryIsLocked) {
    RobotDir robot;
    // Close-on-exec keeps the descriptor out of the tool's process. An inherited copy would share
    // this lock instead of meeting it from outside.
    const int held = ::open(robot.netmail.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // Without LOCK_NB the test would hang, not fail, if something else held the lock.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const auto locked = kwtest::runTool(requestArgs(robot, "secret,better"));
    // Its own exit code, apart from 1 and 64, lets a caller tell a passing condition from a real
    // refusal.
    EXPECT_EQ(locked.exitCode, 75) << locked.err;
    EXPECT_TRUE(holds(locked.err, "try again")) << locked.err;
    EXPECT_TRUE(kwtest::fileNames(robot.netmail).empty());
    ::close(held);
    // Closing the only descriptor released the lock, so the very same request now goes through.
    const auto free = kwtest::runTool(requestArgs(robot, "secret,better"));
    EXPECT_EQ(free.exitCode, 0) << free.err;
}
