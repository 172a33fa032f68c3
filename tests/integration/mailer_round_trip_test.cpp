// SPDX-License-Identifier: MIT
// The same exchange carried by a real mailer: binkd between node A and the
// robot's node R on 127.0.0.1. R's binkd takes its session passwords from
// the robot's own Plain security list, so the robot's rewrite of that list
// is what secures the link from then on.

#include "binkd_link.h"
#include "fido_node.h"
#include "round_trip_checks.h"
#include "support/command_run.h"
#include "support/fts_message.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using kwit::CrashmailNode;
using kwit::FtnAddress;
using kwit::joined;
using kwit::plainEntry;
namespace answers = kwit::answers;

const FtnAddress robotAddress{2, 5020, 9, 0};
const FtnAddress nodeA{2, 5020, 1, 0};
const FtnAddress newNode{2, 5020, 7, 0}; // not yet a link of R
const std::string packetPassword = "APKT";
const std::string listComment = "; Session passwords of the links of 2:5020/9\n";

class MailerRoundTrip : public ::testing::Test {
  protected:
    void SetUp() override {
        KWIT_FIND_MAILER_PEERS(peers);

        r.extraLines = {"NODE " + nodeA.text() + " \"\" \"" + packetPassword + "\"",
                        "ROUTE \"*:*/*.*\" \"*:*/*.0\" " + robotAddress.text(), "MSG_HIGHWATER",
                        "ALLOWKILLSENT"};
        r.writePrefs();
        a.extraLines = {"NODE " + robotAddress.text() + " \"\" \"" + packetPassword + "\"",
                        "ROUTE \"*:*/*.*\" \"" + robotAddress.text() + "\" " + nodeA.text()};
        a.writePrefs();
        u.extraLines = {"ROUTE \"*:*/*.*\" \"" + robotAddress.text() + "\" " + newNode.text()};
        u.writePrefs();
        // Written on Linux, as binkd reads it: LF line ends.
        robot.writeList(listComment + plainEntry(nodeA, "OLDPASS"));
    }

    // The sysop of sender writes a netmail to the robot; the sender's tosser
    // routes it into its outbound for R.
    void writeRequest(const CrashmailNode& sender, const std::string& fromName,
                      const std::string& subject, const std::string& password) {
        const std::string outgoing = sender.root + "/outgoing";
        std::filesystem::create_directories(outgoing);
        kwit::writePacket(peers,
                          {fromName, sender.aka, "Keywarden", robotAddress, subject,
                           "Sent by the mailer round trip test.\n", password, std::nullopt},
                          outgoing, scratch.path);
        const auto routed = sender.run(peers, {"TOSSDIR", outgoing, "NOSECURITY"});
        ASSERT_EQ(routed.exitCode, 0) << routed.output;
        ASSERT_TRUE(std::filesystem::exists(outboundFor(sender, robotAddress)))
            << sender.label << "'s tosser routed nothing to R";
    }

    // R's mail routine between sessions: toss what arrived, run the robot,
    // export the answers.
    void mailRoutine(const std::vector<std::string>& toss) {
        const auto tossed = r.run(peers, toss);
        ASSERT_EQ(tossed.exitCode, 0) << tossed.output;
        const auto run = robot.run();
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto scanned = r.run(peers, {"SCAN"});
        ASSERT_EQ(scanned.exitCode, 0) << scanned.output;
    }

    // Sessions of caller with each password are refused, and nothing is
    // handed over in them.
    void expectRefused(kwit::BinkdServer& server, const CrashmailNode& caller,
                       const std::vector<std::string>& passwords) {
        for (const auto& password : passwords) {
            const std::size_t before = kwit::occurrences(server.log(), "incorrect password");
            const auto refused =
                kwit::pollLink(peers, caller, robotAddress, server.port(), password);
            EXPECT_FALSE(refused.sessionOk) << "session with " << password << ":\n" << refused.log;
            EXPECT_FALSE(refused.run.timedOut);
            EXPECT_TRUE(server.waitForLog("incorrect password", before + 1)) << server.log();
            EXPECT_TRUE(std::filesystem::exists(outboundFor(r, caller.aka)))
                << "R handed the answer over in a refused session";
            EXPECT_TRUE(kwit::filesIn(caller.inbound).empty());
        }
    }

    std::string outboundFor(const CrashmailNode& node, const FtnAddress& link) const {
        return node.outbound + "/" + link.outboundBase() + ".out";
    }

    kwtest::ScratchDir scratch;
    kwit::PeerPrograms peers;
    CrashmailNode r{scratch.path, "R", robotAddress};
    CrashmailNode a{scratch.path, "A", nodeA};
    CrashmailNode u{scratch.path, "U", newNode};
    kwit::RobotInstall robot{r.root, r.netmail, robotAddress};
};

TEST_F(MailerRoundTrip, TheAnswerTravelsBackAndOnlyTheNewPasswordOpensTheLink) {
    robot.writeConfig(false);
    ASSERT_NO_FATAL_FAILURE(writeRequest(a, "Anna Sysop", "oldpass,NewPass", packetPassword));
    ASSERT_NO_FATAL_FAILURE(writeRequest(a, "Anna Asks", "%HELP", packetPassword));

    {
        // A delivers its requests in a session secured by the old password.
        kwit::BinkdServer server(peers, r, robot.listPath);
        const auto delivery = kwit::pollLink(peers, a, robotAddress, server.port(), "OLDPASS");
        EXPECT_TRUE(delivery.sessionOk) << delivery.log;
        EXPECT_TRUE(kwit::binkdComplaints(delivery.log).empty()) << delivery.log;
        EXPECT_FALSE(std::filesystem::exists(outboundFor(a, robotAddress)))
            << "A's binkd did not send its mail";
        EXPECT_TRUE(server.waitForLog("done (from " + nodeA.node4d() + "@fidonet, OK", 1))
            << server.log();
        EXPECT_TRUE(kwit::binkdComplaints(server.log()).empty()) << server.log();
    }
    EXPECT_TRUE(kwit::filesIn(r.root + "/insecure").empty())
        << "R received A's mail in a session without password";

    ASSERT_NO_FATAL_FAILURE(mailRoutine({"TOSS", "SCAN"}));
    ASSERT_TRUE(std::filesystem::exists(outboundFor(r, nodeA))) << "R exported no answer for A";
    // The list keeps its comment and its LF line ends, which binkd needs: a
    // CR left in front of the LF would become part of the password.
    EXPECT_EQ(robot.list(), listComment + plainEntry(nodeA, "NEWPASS"));

    {
        // binkd started after the change reads the rewritten list. The old
        // password no longer opens the link, and neither does the new one as
        // typed: the list holds it upper-cased, binkd compares exactly.
        kwit::BinkdServer server(peers, r, robot.listPath);
        expectRefused(server, a, {"OLDPASS", "NewPass"});

        const auto collect = kwit::pollLink(peers, a, robotAddress, server.port(), "NEWPASS");
        EXPECT_TRUE(collect.sessionOk) << collect.log;
        EXPECT_TRUE(kwit::binkdComplaints(collect.log).empty()) << collect.log;
        EXPECT_TRUE(server.waitForLog("done (from " + nodeA.node4d() + "@fidonet, OK", 1))
            << server.log();
        EXPECT_FALSE(std::filesystem::exists(outboundFor(r, nodeA)))
            << "R's binkd did not send the answer";
    }

    const auto toss = a.run(peers, {"TOSS"});
    ASSERT_EQ(toss.exitCode, 0) << toss.output;
    kwit::expectAnswers(a.netmail,
                        {{"Anna Sysop", nodeA, &answers::passwordChanged()},
                         {"Anna Asks", nodeA, &answers::help()}},
                        robotAddress);
    EXPECT_EQ(kwit::messageFileNames(r.netmail), (std::vector<std::string>{"1.msg"}))
        << "R's netmail after the export";
    kwit::expectNoComplaints({&r, &a});
}

TEST_F(MailerRoundTrip, TheRobotsEntryForANewNodeSecuresItsNextSession) {
    robot.writeConfig(true);
    ASSERT_NO_FATAL_FAILURE(writeRequest(u, "Ulla Joins", "ANY,UllaPw", ""));

    {
        // Not yet a link: the new node calls without a password, and R
        // takes its mail into the inbound for unsecured sessions.
        kwit::BinkdServer server(peers, r, robot.listPath);
        const auto first = kwit::pollLink(peers, u, robotAddress, server.port(), "-");
        EXPECT_TRUE(first.sessionOk) << first.log;
        EXPECT_TRUE(server.waitForLog("done (from " + newNode.node4d() + "@fidonet, OK", 1))
            << server.log();
    }
    EXPECT_TRUE(kwit::filesIn(r.inbound).empty());
    EXPECT_EQ(kwit::filesIn(r.root + "/insecure").size(), 1u);

    ASSERT_NO_FATAL_FAILURE(mailRoutine({"TOSSDIR", r.root + "/insecure"}));
    ASSERT_TRUE(std::filesystem::exists(outboundFor(r, newNode)))
        << "R exported no answer for the new node";
    EXPECT_EQ(robot.list(),
              listComment + plainEntry(nodeA, "OLDPASS") + plainEntry(newNode, "ULLAPW"));

    {
        // Now listed with the password it asked for: without it, or with
        // it as typed, the node is refused; with the list's form it is in.
        kwit::BinkdServer server(peers, r, robot.listPath);
        expectRefused(server, u, {"-", "UllaPw"});
        const auto secured = kwit::pollLink(peers, u, robotAddress, server.port(), "ULLAPW");
        EXPECT_TRUE(secured.sessionOk) << secured.log;
        EXPECT_TRUE(kwit::binkdComplaints(secured.log).empty()) << secured.log;
        EXPECT_FALSE(std::filesystem::exists(outboundFor(r, newNode)))
            << "R's binkd did not send the answer";
    }

    const auto toss = u.run(peers, {"TOSS"});
    ASSERT_EQ(toss.exitCode, 0) << toss.output;
    kwit::expectAnswers(u.netmail, {{"Ulla Joins", newNode, &answers::newNode()}}, robotAddress);
    kwit::expectNoComplaints({&r, &u});
}

} // namespace

// Forged requests with wrong old passwords in a link's name lock its password
// changes for a day, but not its sessions: binkd still takes the link's own
// password, and its honest request is deleted unanswered until the operator
// unlocks it; then the same request changes the password.
TEST_F(MailerRoundTrip, ForgedBadPasswordsLockALinksChangesButNotItsSessions) {
    robot.writeConfig(false);
    for (int k = 1; k <= 3; ++k) {
        kwtest::RequestFields forged;
        forged.fromName = "Not Anna";
        forged.subject = "guess" + std::to_string(k) + ",MINE";
        forged.body = "Forged " + std::to_string(k) + ".\r";
        kwtest::writeFile(r.netmail + "/" + std::to_string(100 + k) + ".msg",
                          kwtest::requestMessage(forged));
    }
    // The forged requests lie in R's netmail as a tosser leaves them.
    const auto judged = robot.run();
    ASSERT_EQ(judged.exitCode, 0) << judged.output;
    ASSERT_EQ(r.run(peers, {"SCAN"}).exitCode, 0);
    EXPECT_EQ(kwit::occurrences(kwtest::readFile(robot.logPath),
                                "Bad password(********) for " + nodeA.text()),
              3u);
    ASSERT_NO_FATAL_FAILURE(writeRequest(a, "Anna Sysop", "oldpass,NewPass", packetPassword));
    {
        kwit::BinkdServer server(peers, r, robot.listPath);
        const auto delivery = kwit::pollLink(peers, a, robotAddress, server.port(), "OLDPASS");
        EXPECT_TRUE(delivery.sessionOk) << delivery.log;
    }
    ASSERT_NO_FATAL_FAILURE(mailRoutine({"TOSS", "SCAN"}));
    EXPECT_EQ(kwit::occurrences(kwtest::readFile(robot.logPath),
                                " ! Address(" + nodeA.text() +
                                    ") locked after 3 bad passwords; not answered"),
              1u);
    EXPECT_EQ(robot.list(), listComment + plainEntry(nodeA, "OLDPASS"));
    {
        // The link still gets in with its own password, and only with it.
        kwit::BinkdServer server(peers, r, robot.listPath);
        const auto refused = kwit::pollLink(peers, a, robotAddress, server.port(), "NEWPASS");
        EXPECT_FALSE(refused.sessionOk) << refused.log;
        EXPECT_TRUE(server.waitForLog("incorrect password", 1)) << server.log();
        const auto session = kwit::pollLink(peers, a, robotAddress, server.port(), "OLDPASS");
        EXPECT_TRUE(session.sessionOk) << session.log;
    }

    const auto unlocked =
        kwtest::runCommand({KEYWARDEN_TOOL_BINARY, "unlock", nodeA.text(), robot.dir});
    ASSERT_EQ(unlocked.exitCode, 0) << unlocked.err;
    ASSERT_NO_FATAL_FAILURE(writeRequest(a, "Anna Sysop", "oldpass,NewPass", packetPassword));
    {
        kwit::BinkdServer server(peers, r, robot.listPath);
        const auto delivery = kwit::pollLink(peers, a, robotAddress, server.port(), "OLDPASS");
        EXPECT_TRUE(delivery.sessionOk) << delivery.log;
    }
    ASSERT_NO_FATAL_FAILURE(mailRoutine({"TOSS", "SCAN"}));
    EXPECT_EQ(robot.list(), listComment + plainEntry(nodeA, "NEWPASS"));
    kwit::BinkdServer server(peers, r, robot.listPath);
    const auto collect = kwit::pollLink(peers, a, robotAddress, server.port(), "NEWPASS");
    EXPECT_TRUE(collect.sessionOk) << collect.log;
}
