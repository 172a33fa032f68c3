// SPDX-License-Identifier: MIT
// Round trips of requests and answers through a real tosser: crashwrite
// makes the requests, crashmail tosses them into the robot node's *.MSG
// netmail area, the robot answers, crashmail exports the answers and tosses
// them at the requesters' nodes, where they are read back.

#include "fido_node.h"
#include "round_trip_checks.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using kwit::CrashmailNode;
using kwit::expectAnswers;
using kwit::ExpectedAnswer;
using kwit::FtnAddress;
using kwit::joined;
using kwit::listLines;
using kwit::OutgoingNetmail;
using kwit::plainEntry;
namespace answers = kwit::answers;

const FtnAddress robotAddress{2, 5020, 9, 0};
const FtnAddress nodeA{2, 5020, 1, 0};
const FtnAddress pointOfA{2, 5020, 1, 5};
const FtnAddress unlistedNode{2, 5020, 7, 0};
const FtnAddress pointOfR{2, 5020, 9, 1}; // an ordinary recipient at the robot's node
const std::string packetPassword = "APKT";

class TosserRoundTrip : public ::testing::Test {
  protected:
    void SetUp() override {
        peers = kwit::PeerPrograms::find();
        if (const auto missing = peers.missingTosser(); !missing.empty()) {
            if (kwit::peersRequired())
                GTEST_FAIL() << "crashmail is not installed (missing:" << missing
                             << ") and KEYWARDEN_REQUIRE_PEERS=1";
            GTEST_SKIP() << "crashmail is not installed (missing:" << missing
                         << "); install it with: apt-get install -y crashmail";
        }

        r.extraLines = {"NODE " + nodeA.text() + " \"\" \"" + packetPassword + "\"",
                        // every netmail goes straight to the boss node of its destination
                        "ROUTE \"*:*/*.*\" \"*:*/*.0\" " + robotAddress.text(),
                        // 1.msg keeps the highwater mark, as in crashmail's example setup
                        "MSG_HIGHWATER", "ALLOWKILLSENT"};
        r.netmailLines = {"IMPORT " + pointOfR.text()};
        r.writePrefs();
        a.extraLines = {"NODE " + robotAddress.text() + " \"\" \"" + packetPassword + "\"",
                        "ROUTE \"*:*/*.*\" \"" + robotAddress.text() + "\" " + nodeA.text()};
        a.netmailLines = {"IMPORT " + pointOfA.text()};
        a.writePrefs();
        u.extraLines = {"ROUTE \"*:*/*.*\" \"" + robotAddress.text() + "\" " + unlistedNode.text()};
        u.writePrefs();

        robot.writeList("; Links of " + robotAddress.node4d() + "\n" +
                        plainEntry(nodeA, "OLDPASS") + plainEntry(pointOfA, "POINTPW"));
    }

    // A netmail from a node or point of A, or from the unlisted node, in a
    // packet delivered to R's inbound.
    void send(const std::string& fromName, const FtnAddress& from, const FtnAddress& to,
              const std::string& toName, const std::string& subject) {
        OutgoingNetmail mail{fromName, from,        toName,
                             to,       subject,     "Sent by the round trip test.\n",
                             "",       std::nullopt};
        if (from.node4d() == nodeA.node4d()) {
            mail.packetPassword = packetPassword;
            if (from.point != 0)
                mail.packetFrom = from.boss();
        }
        kwit::writePacket(peers, mail, r.inbound, scratch.path);
    }

    void request(const std::string& fromName, const FtnAddress& from, const std::string& subject) {
        send(fromName, from, robotAddress, "Keywarden", subject);
    }

    // R tosses and scans as its mail routine does, the robot runs, R scans
    // again, and the packets travel to A and U, which toss them.
    void exchange() {
        auto tossed = r.run(peers, {"TOSS", "SCAN"});
        ASSERT_EQ(tossed.exitCode, 0) << tossed.output;
        ASSERT_TRUE(kwit::filesIn(r.inbound).empty()) << "R left packets in its inbound";
        tossedAtR.clear();
        for (const auto& message : kwit::readMessageArea(r.netmail))
            tossedAtR[message.fileName] = message.bytes;

        const auto run = robot.run();
        ASSERT_EQ(run.exitCode, 0) << run.output;

        auto scanned = r.run(peers, {"SCAN"});
        ASSERT_EQ(scanned.exitCode, 0) << scanned.output;
        kwit::carryPacket(r, nodeA, a);
        kwit::carryPacket(r, unlistedNode, u);
        EXPECT_TRUE(kwit::filesIn(r.outbound).empty())
            << "R's outbound still holds mail:" << joined(kwit::filesIn(r.outbound));
        for (const CrashmailNode* node : {&a, &u}) {
            const auto toss = node->run(peers, {"TOSS"});
            ASSERT_EQ(toss.exitCode, 0) << toss.output;
        }
    }

    // The file name of the message in R's netmail area for R's point.
    std::string messageForPointOfR() {
        for (const auto& message : kwit::readMessageArea(r.netmail))
            if (message.destinationText() == pointOfR.text())
                return message.fileName;
        return "";
    }

    kwtest::ScratchDir scratch;
    kwit::PeerPrograms peers;
    std::map<std::string, std::string> tossedAtR; // R's netmail before the robot ran
    CrashmailNode r{scratch.path, "R", robotAddress};
    CrashmailNode a{scratch.path, "A", nodeA};
    CrashmailNode u{scratch.path, "U", unlistedNode};
    kwit::RobotInstall robot{r.root, r.netmail, robotAddress};
};

TEST_F(TosserRoundTrip, EveryRequestIsAnsweredToItsSenderAndTheListIsRewritten) {
    robot.writeConfig(false);
    // A netmail to another recipient at R, which the robot must leave alone.
    send("Anna Sysop", nodeA, pointOfR, "Ralf Point", "Lunch on Friday?");
    request("Anna Sysop", nodeA, "oldpass,NEWPASS");
    request("Anna Asks", nodeA, "%HELP");
    request("Anna Guess", nodeA, "GUESSED,OTHER");
    request("Pete Point", pointOfA, "POINTPW,PNEW");
    request("Ulla Unlisted", unlistedNode, "ANY,UPASS");
    ASSERT_NO_FATAL_FAILURE(exchange());

    // R: the requests are gone, the answers were exported and, being
    // Kill/Sent, deleted; only the highwater mark and the message for R's
    // point remain, the latter byte for byte as crashmail tossed it.
    const std::string forPoint = messageForPointOfR();
    ASSERT_NE(forPoint, "") << "the message for " << pointOfR.text() << " is gone";
    EXPECT_EQ(kwit::messageFileNames(r.netmail), (std::vector<std::string>{"1.msg", forPoint}));
    EXPECT_EQ(kwit::readText(r.netmail + "/" + forPoint), tossedAtR[forPoint]);
    EXPECT_EQ(kwit::occurrences(kwit::readText(r.log), "Deleting message with KILLSENT flag"), 5u)
        << "answers that crashmail exported and killed";

    // A and its point, and the unlisted node: one answer to every request.
    expectAnswers(a.netmail,
                  {{"Anna Sysop", nodeA, &answers::passwordChanged()},
                   {"Anna Asks", nodeA, &answers::help()},
                   {"Anna Guess", nodeA, &answers::badPassword()},
                   {"Pete Point", pointOfA, &answers::passwordChanged()}},
                  robotAddress);
    expectAnswers(u.netmail, {{"Ulla Unlisted", unlistedNode, &answers::unlisted()}}, robotAddress);

    // The list: comment kept, the two changed entries rewritten at its end.
    auto lines = listLines(robot.list());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "; Links of 2:5020/9\n");
    lines.erase(lines.begin());
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{plainEntry(nodeA, "NEWPASS"),
                                               plainEntry(pointOfA, "PNEW")}));
    kwit::expectNoComplaints({&r, &a, &u});
}

TEST_F(TosserRoundTrip, TheNextRunReadsTheRewrittenListAndAddsANewNode) {
    robot.writeConfig(false);
    request("Anna Sysop", nodeA, "OLDPASS,NEWPASS");
    request("Ulla Unlisted", unlistedNode, "ANY,UPASS");
    ASSERT_NO_FATAL_FAILURE(exchange());

    // Second mail cycle: the old password is no longer good, the new one
    // is, and with ADD_NEW on the unlisted node is added. Crashmail's
    // highwater mark (in 1.msg) now stands at the first cycle's answers,
    // above the numbers the new requests get: answers numbered at or below
    // it would never be exported.
    robot.writeConfig(true);
    request("Anna Again", nodeA, "NEWPASS,THIRDPW");
    request("Anna Stale", nodeA, "OLDPASS,FOURTHPW");
    request("Ulla Joins", unlistedNode, "ANY,ULLAPW");
    ASSERT_NO_FATAL_FAILURE(exchange());

    expectAnswers(a.netmail,
                  {{"Anna Sysop", nodeA, &answers::passwordChanged()},
                   {"Anna Again", nodeA, &answers::passwordChanged()},
                   {"Anna Stale", nodeA, &answers::badPassword()}},
                  robotAddress);
    expectAnswers(u.netmail,
                  {{"Ulla Unlisted", unlistedNode, &answers::unlisted()},
                   {"Ulla Joins", unlistedNode, &answers::newNode()}},
                  robotAddress);
    EXPECT_EQ(kwit::messageFileNames(r.netmail), (std::vector<std::string>{"1.msg"}));

    auto lines = listLines(robot.list());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "; Links of 2:5020/9\n");
    lines.erase(lines.begin());
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{plainEntry(nodeA, "THIRDPW"),
                                               plainEntry(pointOfA, "POINTPW"),
                                               plainEntry(unlistedNode, "ULLAPW")}));
    kwit::expectNoComplaints({&r, &a, &u});
}

} // namespace
