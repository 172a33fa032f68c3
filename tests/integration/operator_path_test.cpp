// SPDX-License-Identifier: MIT
// The operator's setup of the README and keywarden(1), with crashmail: the
// robot directory made by keywarden-tool init, the robot at a point address
// of the node, crashmail importing netmail for that point and exporting the
// answers (ALLOWKILLSENT), the mail run TOSS, robot, SCAN.

#include "fido_node.h"
#include "support/command_run.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

using kwit::CrashmailNode;
using kwit::FtnAddress;

namespace {

const FtnAddress nodeR{2, 5020, 9, 0};
const FtnAddress robotPoint{2, 5020, 9, 1};
const FtnAddress nodeA{2, 5020, 1, 0};
// One value serves both ends of the link: it goes into the prefs' NODE lines and into the packets
// written as coming from A, so the two have to change together.
const std::string packetPassword = "APKT";

} // namespace

TEST(OperatorPath, ARobotAtAPointOfTheNodeAnswersAndTheSysopsNetmailStays) {
    const auto peers = kwit::PeerPrograms::find();
    if (const auto missing = peers.missingTosser(); !missing.empty())
        GTEST_SKIP() << "crashmail is not installed (missing:" << missing
                     << "); install it with: apt-get install -y crashmail";
    kwtest::ScratchDir scratch;
    CrashmailNode r{scratch.path, "R", nodeR};
    // ALLOWKILLSENT matters at the end of the test: without it crashmail would leave the exported
    // answer in R's netmail, and the directory would hold two files instead of the sysop's one.
    r.extraLines = {"NODE " + nodeA.text() + " \"\" \"" + packetPassword + "\"",
                    "ROUTE \"*:*/*.*\" \"*:*/*.0\" " + nodeR.text(), "ALLOWKILLSENT"};
    // Mail for R's own address is imported without a line here, but the robot's point is a
    // different address; without IMPORT crashmail would treat the request as mail to pass on.
    r.netmailLines = {"IMPORT " + robotPoint.text()};
    r.writePrefs();

    const std::string robotDir = r.root + "/keywarden";
    // init also puts the keywarden program that is run further down into robotDir, so it has to
    // come before the list is written and the robot is started.
    const auto init = kwtest::runCommand({KEYWARDEN_TOOL_BINARY, "init", "--address",
                                          robotPoint.text(), "--netmail", r.netmail, robotDir});
    ASSERT_EQ(init.exitCode, 0) << init.err;
    // The address takes 10 characters and 11 spaces fill it up to 21, where the password starts.
    kwtest::writeFile(robotDir + "/passwords.lst", "2:5020/1.0           OLDPASS\n");
    // With no option given, these bits replace the file's mode instead of adding to it, which
    // leaves 0600 before check looks at the directory.
    std::filesystem::permissions(robotDir + "/passwords.lst",
                                 std::filesystem::perms::owner_read |
                                     std::filesystem::perms::owner_write);
    const auto check = kwtest::runCommand({KEYWARDEN_TOOL_BINARY, "check", robotDir});
    EXPECT_EQ(check.exitCode, 0) << check.out;

    // The request is in lower case while the list holds OLDPASS: the old password has to match
    // regardless of case, and the new one is stored as NEWPASS.
    for (const auto& [to, toName, subject] :
         {std::tuple{robotPoint, "Keywarden", "oldpass,newpass"},
          std::tuple{nodeR, "Sysop", "Lunch on Friday?"}}) {
        kwit::OutgoingNetmail mail{"Ivan Petrov", nodeA,   toName,         to,
                                   subject,       "Hi.\n", packetPassword, std::nullopt};
        kwit::writePacket(peers, mail, r.inbound, scratch.path);
    }
    const auto toss = r.run(peers, {"TOSS"});
    ASSERT_EQ(toss.exitCode, 0) << toss.output;
    const auto tossed = kwit::readMessageArea(r.netmail);
    ASSERT_EQ(tossed.size(), 2u) << "crashmail imported both messages";
    // crashmail picks the file numbers, so the sysop's message is found by its recipient name. An
    // empty result must stop the test, or the read below would be given the directory itself.
    std::string sysopMail;
    for (const auto& message : tossed)
        if (message.toName == "Sysop")
            sysopMail = message.fileName;
    ASSERT_FALSE(sysopMail.empty());
    // Taken between TOSS and the robot's run, so the comparison at the end covers both the robot
    // and SCAN.
    const std::string sysopBytes = kwtest::readFile(r.netmail + "/" + sysopMail);

    const auto run = kwtest::runCommand({robotDir + "/keywarden"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(kwtest::readFile(robotDir + "/passwords.lst"), "2:5020/1.0           NEWPASS\n");

    const auto scan = r.run(peers, {"SCAN"});
    ASSERT_EQ(scan.exitCode, 0) << scan.output;
    // Only the sysop's own netmail is left, byte for byte; the answer went
    // out and, being Kill/Sent, was deleted.
    EXPECT_EQ(kwit::messageFileNames(r.netmail), std::vector<std::string>{sysopMail});
    EXPECT_EQ(kwtest::readFile(r.netmail + "/" + sysopMail), sysopBytes);
    // A is not set up as a node in this test, so the packet waiting in R's outbound is what shows
    // that the answer was exported and not merely deleted.
    EXPECT_TRUE(kwtest::exists(r.outbound + "/" + nodeA.outboundBase() + ".out"))
        << "no netmail packet for A in R's outbound";
    EXPECT_TRUE(r.complaints().empty());
}

// A link without a request tool of its own uses keywarden-tool request on its
// own netmail directory: the message is Local, so its crashmail SCAN exports
// it, and the hub's robot answers it.
TEST(OperatorPath, ARequestWrittenIntoALinksNetmailIsExportedByItsTosserAndAnswered) {
    const auto peers = kwit::PeerPrograms::find();
    if (const auto missing = peers.missingTosser(); !missing.empty()) {
        if (kwit::peersRequired())
            GTEST_FAIL() << "crashmail is not installed (missing:" << missing << ")";
        GTEST_SKIP() << "crashmail is not installed (missing:" << missing
                     << "); install it with: apt-get install -y crashmail";
    }
    kwtest::ScratchDir scratch;
    CrashmailNode a{scratch.path, "A", nodeA};
    a.extraLines = {"NODE " + nodeR.text() + " \"\" \"" + packetPassword + "\"",
                    "ROUTE \"*:*/*.*\" " + nodeR.text() + " " + nodeA.text()};
    a.writePrefs();
    CrashmailNode r{scratch.path, "R", nodeR};
    r.extraLines = {"NODE " + nodeA.text() + " \"\" \"" + packetPassword + "\"",
                    "ROUTE \"*:*/*.*\" \"*:*/*.0\" " + nodeR.text(), "ALLOWKILLSENT"};
    r.netmailLines = {"IMPORT " + robotPoint.text()};
    r.writePrefs();
    const std::string robotDir = r.root + "/keywarden";
    ASSERT_EQ(kwtest::runCommand({KEYWARDEN_TOOL_BINARY, "init", "--address", robotPoint.text(),
                                  "--netmail", r.netmail, robotDir})
                  .exitCode,
              0);
    kwtest::writeFile(robotDir + "/passwords.lst", "2:5020/1.0           OLDPASS\n");

    const auto request = kwtest::runCommand(
        {KEYWARDEN_TOOL_BINARY, "request", "--from", nodeA.text(), "--to", robotPoint.text(),
         "--from-name", "Ivan Petrov", "--local", "--subject", "oldpass,newpass", a.netmail});
    ASSERT_EQ(request.exitCode, 0) << request.err;
    const auto scan = a.run(peers, {"SCAN"});
    ASSERT_EQ(scan.exitCode, 0) << scan.output;
    ASSERT_TRUE(kwit::carryPacket(a, nodeR, r)) << "A's SCAN exported nothing for R\n"
                                                << scan.output;
    ASSERT_EQ(r.run(peers, {"TOSS"}).exitCode, 0);
    const auto run = kwtest::runCommand({robotDir + "/keywarden"});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(kwtest::readFile(robotDir + "/passwords.lst"), "2:5020/1.0           NEWPASS\n");
    EXPECT_TRUE(a.complaints().empty());
    EXPECT_TRUE(r.complaints().empty());
}
