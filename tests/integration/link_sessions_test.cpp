// SPDX-License-Identifier: MIT
// Requests that once took a link over or cut it off, followed by real binkd
// sessions on 127.0.0.1: R's binkd takes its session passwords from the list
// the robot has just rewritten, and each link's binkd calls with the
// password its own node line holds. A stranger's session must be refused and
// the link's own accepted.

#include "binkd_link.h"
#include "fido_node.h"
#include "round_trip_checks.h"
#include "support/fts_message.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using kwit::CrashmailNode;
using kwit::FtnAddress;

const FtnAddress robotAddress{2, 5020, 9, 0};
const FtnAddress linkAddress{2, 5020, 1, 0};
const FtnAddress otherLink{2, 5020, 2, 0};
const FtnAddress linkAka{2, 5021, 7, 0};
const FtnAddress newNode{2, 5020, 7, 0};

// A request as it lies in R's netmail area after tossing. The origin's
// zone is the text the INTL line gives (as the sender wrote it); without an
// INTL line, the MSGID line alone names the sender's zone.
struct StoredRequest {
    FtnAddress from;
    std::string subject;
    std::optional<std::string> intlOriginZone;
    std::string msgIdAddress; // empty: the sender's address
};

StoredRequest request(const FtnAddress& from, const std::string& subject) {
    return {from, subject, "2", ""};
}

class LinkSessions : public ::testing::Test {
  protected:
    void SetUp() override { KWIT_FIND_MAILER_PEERS(peers); }

    void store(const StoredRequest& request) {
        kwtest::RequestFields fields;
        fields.subject = request.subject;
        fields.net = request.from.net;
        fields.node = request.from.node;
        kwtest::FtsMessage message = kwtest::decodeMessage(kwtest::requestMessage(fields));
        std::string text;
        if (request.intlOriginZone)
            text += "\x01INTL " + robotAddress.node4d() + " " + *request.intlOriginZone + ":" +
                    std::to_string(request.from.net) + "/" + std::to_string(request.from.node) +
                    "\r";
        text += "\x01MSGID: " +
                (request.msgIdAddress.empty() ? request.from.node4d() : request.msgIdAddress) +
                " 1234abcd\r";
        text += "Sent by the link sessions test.\r";
        message.text = text;
        // A free number: the robot's answers take the lowest ones.
        int number = 1;
        while (std::filesystem::exists(r.netmail + "/" + std::to_string(number) + ".msg"))
            ++number;
        kwtest::writeFile(r.netmail + "/" + std::to_string(number) + ".msg",
                          kwtest::encodeMessage(message));
    }

    void emptyNetmail() const {
        for (const std::string& name : kwit::filesIn(r.netmail))
            std::filesystem::remove(r.netmail + "/" + name);
    }

    // R's mail routine: the robot handles what the netmail area holds.
    std::string runRobot() {
        const auto run = robot.run();
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run.output;
    }

    bool sessionAccepted(const kwit::BinkdServer& server, const CrashmailNode& caller,
                         const std::string& password) {
        return sessionAccepted(server, caller, {caller.aka}, password);
    }
    bool sessionAccepted(const kwit::BinkdServer& server, const CrashmailNode& caller,
                         const std::vector<FtnAddress>& akas, const std::string& password) {
        const auto poll =
            kwit::pollLinkPresenting(peers, caller, akas, robotAddress, server.port(), password);
        EXPECT_FALSE(poll.run.timedOut) << poll.log;
        return poll.sessionOk;
    }

    // After the runs: the stranger calling as the link with its password is
    // refused, the link with its own password gets in.
    void expectOnlyTheLinkGetsIn(const FtnAddress& address,
                                 const std::vector<std::string>& strangers,
                                 const std::string& links) {
        const CrashmailNode stranger{scratch.path, "X" + std::to_string(++callers), address};
        const CrashmailNode link{scratch.path, "L" + std::to_string(++callers), address};
        const kwit::BinkdServer server(peers, r, robot.listPath);
        for (const std::string& password : strangers)
            EXPECT_FALSE(sessionAccepted(server, stranger, password))
                << "the stranger's password '" << password << "' opened " << address.text()
                << "; list:\n"
                << robot.list();
        EXPECT_TRUE(sessionAccepted(server, link, links))
            << "the link's own password '" << links << "' did not open " << address.text()
            << "; list:\n"
            << robot.list() << "\nR's binkd:\n"
            << server.log();
    }

    kwtest::ScratchDir scratch;
    kwit::PeerPrograms peers;
    CrashmailNode r{scratch.path, "R", robotAddress};
    kwit::RobotInstall robot{r.root, r.netmail, robotAddress};
    int callers = 0;
};

TEST_F(LinkSessions, ACommaInANewPasswordLeavesNoSessionWithoutPassword) {
    robot.writeConfig(true);
    robot.writeList(kwit::plainEntry(linkAddress, "OLD"));
    // The link's own request, refused: its password stays.
    store(request(linkAddress, "OLD,,NEWPW"));
    // A new node's comma is refused too; its next, clean request adds it.
    store(request(newNode, "ANY,,X"));
    runRobot();
    store(request(newNode, "ANY,NODEPW"));
    runRobot();
    // No password ("-") and an empty one ("" in the node line).
    expectOnlyTheLinkGetsIn(linkAddress, {"-", "\"\""}, "OLD");
    expectOnlyTheLinkGetsIn(newNode, {"-", "\"\""}, "NODEPW");
}

TEST_F(LinkSessions, AnotherSpellingOfAListedAddressNeverStandsBesideIt) {
    // "02" and "+2" read as zone 2 to binkd; with its zeros, the last one
    // makes a 23-character address, longer than the table keeps.
    for (const std::string zone : {"02", "+2", "00000000000002"}) {
        SCOPED_TRACE("zone " + zone);
        emptyNetmail();
        robot.writeConfig(true);
        robot.writeList(kwit::plainEntry(linkAddress, "LINKPW"));
        StoredRequest attack{linkAddress, "ANY,ATTACK", zone, zone + ":5020/1"};
        store(attack);
        store(attack);
        runRobot();
        // The link's next change moves its line to the end of the list.
        store(request(linkAddress, "LINKPW,LINKNEW"));
        runRobot();
        EXPECT_EQ(robot.list(), kwit::plainEntry(linkAddress, "LINKNEW"));
        expectOnlyTheLinkGetsIn(linkAddress, {"ATTACK"}, "LINKNEW");
    }
}

TEST_F(LinkSessions, APasswordTheLinksMailerWouldMisreadLeavesTheLinkItsOwn) {
    // binkd reads "AB%CD" in a node line as "AB"; "!" refuses every session;
    // CP866 letters are upper-cased into bytes the link never typed.
    for (const std::string typed : {"AB%CD", "!", "\x82\x8E\x84\x80"}) {
        SCOPED_TRACE("new password '" + typed + "'");
        emptyNetmail();
        robot.writeConfig(false);
        robot.writeList(kwit::plainEntry(linkAddress, "SECRET"));
        store(request(linkAddress, "SECRET," + typed));
        const std::string output = runRobot();
        // The link goes on with what the answer says: the new password as
        // it typed it (ASCII letters upper-cased) after a change, the old
        // one otherwise.
        std::string linksPassword = "SECRET";
        if (output.find("has changed to") != std::string::npos) {
            linksPassword = typed;
            for (char& c : linksPassword)
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
        }
        const CrashmailNode link{scratch.path, "L" + std::to_string(++callers), linkAddress};
        const kwit::BinkdServer server(peers, r, robot.listPath);
        EXPECT_TRUE(sessionAccepted(server, link, linksPassword))
            << "list:\n"
            << robot.list() << "\nR's binkd:\n"
            << server.log();
    }
}

TEST_F(LinkSessions, ALinkPresentingTwoAkasGetsInWithTheNewPasswordChangedFromOne) {
    robot.writeConfig(false);
    robot.writeList(kwit::plainEntry(linkAddress, "SHARED") + kwit::plainEntry(otherLink, "OTHER") +
                    kwit::plainEntry(linkAka, "SHARED"));
    store(request(linkAddress, "shared,NEWPW"));
    runRobot();
    EXPECT_EQ(robot.list(), kwit::plainEntry(otherLink, "OTHER") +
                                kwit::plainEntry(linkAddress, "NEWPW") +
                                kwit::plainEntry(linkAka, "NEWPW"));
    const CrashmailNode link{scratch.path, "L", linkAddress};
    const kwit::BinkdServer server(peers, r, robot.listPath);
    EXPECT_FALSE(sessionAccepted(server, link, {linkAddress, linkAka}, "SHARED"));
    EXPECT_TRUE(sessionAccepted(server, link, {linkAddress, linkAka}, "NEWPW")) << server.log();
    EXPECT_TRUE(sessionAccepted(server, link, {linkAka, linkAddress}, "NEWPW")) << server.log();
}

TEST_F(LinkSessions, AMsgidWithADomainNamesTheSenderOfARequestWithoutIntl) {
    robot.writeConfig(false);
    robot.writeList(kwit::plainEntry(linkAddress, "ONE") + kwit::plainEntry(otherLink, "TWO"));
    store({linkAddress, "ONE,ONENEW", std::nullopt, "2:5020/1@fidonet"});
    runRobot();
    EXPECT_EQ(robot.list(),
              kwit::plainEntry(otherLink, "TWO") + kwit::plainEntry(linkAddress, "ONENEW"));
    expectOnlyTheLinkGetsIn(linkAddress, {"ONE"}, "ONENEW");
    expectOnlyTheLinkGetsIn(otherLink, {"ONENEW"}, "TWO");
}

} // namespace
