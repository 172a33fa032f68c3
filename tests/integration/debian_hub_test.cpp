// SPDX-License-Identifier: MIT
// The README's Debian hub, built from exactly the shipped example files
// (paths and the port moved into a scratch root), with the real crashmail
// and binkd: binkd runs as binkd.service runs it and starts mail-run after
// each session; a link changes its password by netmail and collects the
// answer in its next session, which only the new password opens.

#include "debian_hub.h"
#include "round_trip_checks.h"
#include "support/fts_message.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using kwit::FtnAddress;
using kwit::joined;

// The first link of the examples: crashmail.prefs and passwords.lst.
const FtnAddress firstLink{2, 5020, 1, 0};
// A node in neither the list nor crashmail.prefs.
const FtnAddress stranger{2, 5020, 7, 0};

std::string outboundFileFor(const kwit::DebianHub& hub, const FtnAddress& node) {
    return hub.outbound + "/" + node.outboundBase() + ".out";
}

// The password the hub's list holds for address, or empty.
std::string listedPassword(const kwit::DebianHub& hub, const FtnAddress& address) {
    for (const auto& line : kwit::listLines(kwit::readText(hub.listPath))) {
        const std::string prefix = address.text() + " ";
        if (line.rfind(prefix, 0) != 0)
            continue;
        std::string password = line.substr(prefix.size());
        password.erase(0, password.find_first_not_of(' '));
        while (!password.empty() && (password.back() == '\n' || password.back() == '\r'))
            password.pop_back();
        return password;
    }
    return "";
}

bool waitForFile(const std::string& path) {
    return kwit::waitUntil([&] { return std::filesystem::exists(path); }, std::chrono::seconds(30));
}

class DebianHubTest : public ::testing::Test {
  protected:
    void SetUp() override { KWIT_FIND_MAILER_PEERS(peers); }

    std::string answerFile() const {
        return hub.outbound + "/" + firstLink.outboundBase() + ".out";
    }

    // The list's lines that are not comments.
    std::vector<std::string> entries() const {
        std::vector<std::string> found;
        for (const auto& line : kwit::listLines(kwit::readText(hub.listPath)))
            if (!line.empty() && line[0] != ';')
                found.push_back(line);
        return found;
    }

    kwtest::ScratchDir scratch;
    kwit::PeerPrograms peers;
    kwit::DebianHub hub{scratch.path};
};

TEST_F(DebianHubTest, APasswordChangeTravelsThroughTheExampleSetup) {
    ASSERT_NO_THROW(hub.install({}));
    ASSERT_NO_THROW(hub.startBinkd(peers));
    EXPECT_EQ(entries(), (std::vector<std::string>{kwit::plainEntry(firstLink, "FIRSTPW"),
                                                   kwit::plainEntry({2, 5020, 2, 0}, "SECONDPW")}));

    kwit::HubLink link(scratch.path, "L1", firstLink, "PKTPW1");
    ASSERT_NO_THROW(link.writeRequests(peers, {"FIRSTPW,NEWPW"}));

    // The link delivers its request with the password the hub holds, and
    // from now on its mailer uses the new one.
    const auto delivery = link.poll(peers, hub, "FIRSTPW");
    ASSERT_TRUE(delivery.sessionOk) << delivery.log << "\nhub:\n" << hub.binkdLog();

    // binkd starts mail-run after the session: toss, robot, scan.
    ASSERT_TRUE(kwit::waitUntil([&] { return std::filesystem::exists(answerFile()); },
                                std::chrono::seconds(30)))
        << "no answer for the link in the hub's outbound; hub:\n"
        << hub.binkdLog() << "\nrobot log:\n"
        << (std::filesystem::exists(hub.robotLog) ? kwit::readText(hub.robotLog) : "(none)");
    // A changed entry moves to the end of the list.
    EXPECT_EQ(entries(), (std::vector<std::string>{kwit::plainEntry({2, 5020, 2, 0}, "SECONDPW"),
                                                   kwit::plainEntry(firstLink, "NEWPW")}));
    EXPECT_TRUE(kwit::messageFileNames(hub.netmail).size() <= 1)
        << "the hub's netmail still holds " << joined(kwit::messageFileNames(hub.netmail));
    // The robot's AFTER_CHANGE sent binkd a SIGHUP through the pid file.
    ASSERT_TRUE(hub.waitReloaded()) << hub.binkdLog();
    EXPECT_GE(kwit::occurrences(hub.binkdLog(), "got SIGHUP"), 1u) << hub.binkdLog();

    // At once, the old password no longer opens the link; the new one does,
    // and the answer comes with it.
    const std::size_t refusedBefore = kwit::occurrences(hub.binkdLog(), "incorrect password");
    const auto old = link.poll(peers, hub, "FIRSTPW");
    EXPECT_FALSE(old.sessionOk) << old.log;
    EXPECT_TRUE(kwit::waitUntil(
        [&] { return kwit::occurrences(hub.binkdLog(), "incorrect password") > refusedBefore; },
        std::chrono::seconds(10)))
        << hub.binkdLog();
    EXPECT_TRUE(std::filesystem::exists(answerFile()))
        << "the answer went out in a refused session";

    const auto collect = link.poll(peers, hub, "NEWPW");
    ASSERT_TRUE(collect.sessionOk) << collect.log << "\nhub:\n" << hub.binkdLog();
    EXPECT_FALSE(std::filesystem::exists(answerFile()));

    const auto answers = link.collectAnswers(peers);
    ASSERT_EQ(answers.size(), 1u);
    const auto& answer = answers[0];
    EXPECT_EQ(answer.subject, "");
    EXPECT_EQ(answer.toName, link.sysop);
    EXPECT_EQ(answer.destinationText(), firstLink.text());
    // The text of the OK template that keywarden-tool init wrote.
    std::vector<std::string> template_;
    for (const auto& line : kwit::listLines(kwit::readText(hub.robotDir + "/ok.txt"))) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        template_.push_back(text);
    }
    ASSERT_GE(answer.lines.size(), template_.size());
    EXPECT_EQ(std::vector<std::string>(answer.lines.begin(),
                                       answer.lines.begin() +
                                           static_cast<std::ptrdiff_t>(template_.size())),
              template_);
    EXPECT_TRUE(hub.crashmailComplaints().empty()) << joined(hub.crashmailComplaints());
    EXPECT_TRUE(kwit::filesIn(hub.spool + "/insecure").empty());
}

} // namespace

namespace {

// Runs two of the hub's mail routines, started at the same moment.
std::vector<int> runMailRoutinesTogether(const kwit::DebianHub& hub, const std::string& scratch,
                                         int round) {
    std::atomic<int> ready = 0;
    std::vector<int> codes(2, -1);
    std::vector<std::thread> routines;
    for (int k = 0; k < 2; ++k)
        routines.emplace_back([&, k] {
            ++ready;
            while (ready < 2) {
            }
            codes[k] = kwit::runCommand({"/bin/sh", hub.mailRun}, hub.spool,
                                        scratch + "/mail-run-" + std::to_string(round) + "-" +
                                            std::to_string(k) + ".txt",
                                        kwit::peerTimeout)
                           .exitCode;
        });
    for (std::thread& routine : routines)
        routine.join();
    return codes;
}

} // namespace

// binkd after a session and cron may start mail-run at the same moment: each
// robot waits for the other's crashmail instead of giving up with 75, and
// every request is answered once.
TEST_F(DebianHubTest, TwoMailRoutinesStartedTogetherAnswerEveryRequestOnce) {
    const std::string codes = scratch.path + "/robot-exit-codes";
    kwit::HubChanges changes;
    changes.mailRun = {{"robot=$?\n", "robot=$?\necho \"$robot\" >> " + codes + "\n"}};
    ASSERT_NO_THROW(hub.install(changes));
    constexpr int rounds = 20;
    constexpr int requestsPerRound = 2;
    std::vector<std::string> requests;
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < requestsPerRound; ++k) {
            kwtest::RequestFields fields;
            fields.subject = "%HELP";
            fields.node = 1 + k;
            fields.robotPoint = 1;
            requests.push_back(hub.netmail + "/" + std::to_string(100 + round * 10 + k) + ".msg");
            kwtest::writeFile(requests.back(), kwtest::requestMessage(fields));
        }
        EXPECT_EQ(runMailRoutinesTogether(hub, scratch.path, round), (std::vector<int>{0, 0}))
            << "round " << round;
    }
    std::vector<std::string> robotCodes = kwit::listLines(kwit::readText(codes));
    EXPECT_EQ(robotCodes.size(), 2u * rounds);
    for (const std::string& code : robotCodes)
        EXPECT_EQ(code, "0\n") << "a robot gave up on the locks";
    const std::string log = kwit::readText(hub.robotLog);
    EXPECT_EQ(kwit::occurrences(log, "Found Help Request"), std::size_t{rounds * requestsPerRound});
    EXPECT_EQ(kwit::occurrences(log, "+ Created answer message("),
              std::size_t{rounds * requestsPerRound});
    for (const std::string& request : requests)
        EXPECT_FALSE(std::filesystem::exists(request)) << "not answered: " << request;
    EXPECT_TRUE(hub.crashmailComplaints().empty()) << joined(hub.crashmailComplaints());
}

namespace {

struct StrangerCase {
    const char* addNew;
    const char* answerSubject;
    const char* listedAfter; // the stranger's password in the list afterwards
};

// A node that is not in the list calls without a password: binkd takes the
// session as unprotected and puts its packet into the insecure inbound,
// which mail-run tosses too, so the robot sees the request.
TEST_F(DebianHubTest, AnUnlistedNodesRequestReachesTheRobotThroughTheInsecureInbound) {
    for (const StrangerCase& c : {StrangerCase{"no", "Your address is not listed", ""},
                                  StrangerCase{"yes", "Your node has been added", "NEWCOMERPW"}}) {
        SCOPED_TRACE(std::string("ADD_NEW=") + c.addNew);
        const std::string parent = scratch.path + "/add-new-" + c.addNew;
        kwit::DebianHub strangersHub{parent};
        kwit::HubChanges changes;
        changes.config = {{"ADD_NEW=no", std::string("ADD_NEW=") + c.addNew}};
        ASSERT_NO_THROW(strangersHub.install(changes));
        ASSERT_NO_THROW(strangersHub.startBinkd(peers));

        kwit::HubLink newcomer(parent, "U", stranger, "");
        ASSERT_NO_THROW(newcomer.writeRequests(peers, {"NewcomerPw"}));
        const auto delivery = newcomer.poll(peers, strangersHub, "-");
        ASSERT_TRUE(delivery.sessionOk) << delivery.log << "\nhub:\n" << strangersHub.binkdLog();
        ASSERT_TRUE(waitForFile(outboundFileFor(strangersHub, stranger)))
            << "no answer for the stranger; hub:\n"
            << strangersHub.binkdLog() << "\nrobot log:\n"
            << (std::filesystem::exists(strangersHub.robotLog)
                    ? kwit::readText(strangersHub.robotLog)
                    : "(none)");
        EXPECT_EQ(listedPassword(strangersHub, stranger), c.listedAfter);
        EXPECT_EQ(listedPassword(strangersHub, firstLink), "FIRSTPW");
        ASSERT_TRUE(strangersHub.waitReloaded()) << strangersHub.binkdLog();

        // An added node's sessions need its password from now on; a refused
        // stranger's answer goes to whoever calls as that address.
        const std::string password = *c.listedAfter ? c.listedAfter : "-";
        if (*c.listedAfter) {
            const auto unprotected = newcomer.poll(peers, strangersHub, "-");
            EXPECT_FALSE(unprotected.sessionOk) << unprotected.log;
        }
        const auto collect = newcomer.poll(peers, strangersHub, password);
        ASSERT_TRUE(collect.sessionOk) << collect.log << "\nhub:\n" << strangersHub.binkdLog();
        // Without a password the hub's session is unprotected on the
        // stranger's side too: what it brought waits in its insecure inbound.
        ASSERT_EQ(newcomer.node.run(peers, {"TOSSDIR", newcomer.node.root + "/insecure"}).exitCode,
                  0);
        const auto answers = newcomer.collectAnswers(peers);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].subject, c.answerSubject);
        EXPECT_EQ(answers[0].destinationText(), stranger.text());
        EXPECT_TRUE(strangersHub.crashmailComplaints().empty())
            << joined(strangersHub.crashmailComplaints());
        EXPECT_TRUE(kwit::filesIn(strangersHub.spool + "/insecure").empty())
            << joined(kwit::filesIn(strangersHub.spool + "/insecure"));
    }
}

// Tossing the insecure inbound takes nothing from a listed link's
// protection: a packet that claims to come from it without its packet
// password is set aside by crashmail, whoever's session brought it.
TEST_F(DebianHubTest, AListedLinksPacketPasswordStillHoldsForTheInsecureInbound) {
    ASSERT_NO_THROW(hub.install({}));
    ASSERT_NO_THROW(hub.startBinkd(peers));
    kwit::HubLink forger(scratch.path, "F", stranger, "");
    const std::string outgoing = forger.node.root + "/forged";
    std::filesystem::create_directories(outgoing);
    ASSERT_NO_THROW(kwit::writePacket(peers,
                                      {"Intruder", firstLink, "Keywarden", kwit::hubRobot,
                                       "FIRSTPW,STOLEN", "Forged.\n", "WRONG", firstLink},
                                      outgoing, forger.node.scratch));
    const auto packets = kwit::filesIn(outgoing);
    ASSERT_EQ(packets.size(), 1u);
    // Into the forger's outbound for the hub, where its binkd sends it from.
    std::filesystem::rename(outgoing + "/" + packets[0],
                            forger.node.outbound + "/" + kwit::hubNode.outboundBase() + ".out");
    const auto delivery = forger.poll(peers, hub, "-");
    ASSERT_TRUE(delivery.sessionOk) << delivery.log << "\nhub:\n" << hub.binkdLog();
    // crashmail sets the packet aside (as PKT.bad in its INBOUND) and logs
    // why; the two are not written at one moment, so both are waited for.
    const auto setAside = [&] {
        if (!std::filesystem::exists(hub.crashmailLog) ||
            kwit::occurrences(kwit::readText(hub.crashmailLog), "Wrong password") == 0)
            return false;
        for (const auto& complaint : hub.crashmailComplaints())
            if (complaint.find("set aside a bad packet") != std::string::npos)
                return true;
        return false;
    };
    ASSERT_TRUE(kwit::waitUntil(setAside, std::chrono::seconds(30)))
        << joined(hub.crashmailComplaints()) << "\n"
        << kwit::readText(hub.crashmailLog);
    EXPECT_TRUE(kwit::occurrences(kwit::readText(hub.crashmailLog), "Wrong password") == 1)
        << kwit::readText(hub.crashmailLog);
    EXPECT_EQ(listedPassword(hub, firstLink), "FIRSTPW");
    EXPECT_TRUE(kwit::messageFileNames(hub.netmail).empty())
        << joined(kwit::messageFileNames(hub.netmail));
}

struct RetryCase {
    const char* subject;
    int retryDelayMs;
    const char* answerSubject;
};

// The rule the guide gives the links: after sending its request a link calls
// with its new password; refused with one password, it calls with the other;
// the one the hub accepts is the current one. The hub takes a change only
// when mail-run has run after the session, so a link that calls back at once
// may be refused with the new password and let in with the old one first.
// Whatever its delay, every change ends with the link on the password the
// hub's list holds, and the answer arrives.
TEST_F(DebianHubTest, ALinkThatTriesTheOtherPasswordWhenRefusedEndsOnTheHubsPassword) {
    ASSERT_NO_THROW(hub.install({}));
    ASSERT_NO_THROW(hub.startBinkd(peers));
    kwit::HubLink link(scratch.path, "L1", firstLink, "PKTPW1");
    std::string current = "FIRSTPW";
    for (const RetryCase& c :
         {RetryCase{"FIRSTPW,NEWPW1", 0, ""}, RetryCase{"NEWPW1,NEWPW2", 300, ""},
          RetryCase{"WRONG,NEWPW3", 0, "Bad password"}, RetryCase{"NEWPW2,NEWPW4", 50, ""}}) {
        SCOPED_TRACE(std::string(c.subject) + ", retry after " + std::to_string(c.retryDelayMs) +
                     " ms");
        ASSERT_NO_THROW(link.writeRequests(peers, {c.subject}));
        const auto delivery = link.poll(peers, hub, current);
        ASSERT_TRUE(delivery.sessionOk) << delivery.log << "\nhub:\n" << hub.binkdLog();
        const std::string subject = c.subject;
        std::string passwords[2] = {subject.substr(subject.find(',') + 1), current};
        int trying = 0;
        std::vector<kwit::StoredMessage> answers;
        // The link keeps calling until its answer has come. A scan while
        // the link is in a session cannot add the answer's packet to the
        // outbound ("node is busy"); cron's next mail-run does, here every
        // 2 seconds instead of every 10 minutes.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        auto cronsTurn = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (answers.empty() && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.retryDelayMs));
            if (std::chrono::steady_clock::now() > cronsTurn) {
                const auto cron = kwit::runCommand(
                    {hub.mailRun}, hub.spool, hub.root + "/cron-mail-run.txt", kwit::peerTimeout);
                ASSERT_EQ(cron.exitCode, 0) << cron.output;
                cronsTurn = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            }
            if (!link.poll(peers, hub, passwords[trying]).sessionOk) {
                trying = 1 - trying;
                continue;
            }
            answers = link.collectAnswers(peers);
        }
        ASSERT_EQ(answers.size(), 1u)
            << joined(hub.crashmailComplaints()) << "\nrobot log:\n"
            << kwit::readText(hub.robotLog) << "\noutbound: " << joined(kwit::filesIn(hub.outbound))
            << "\nnetmail: " << joined(kwit::filesIn(hub.netmail)) << "\ncrashmail:\n"
            << kwit::readText(hub.crashmailLog);
        EXPECT_EQ(answers[0].subject, c.answerSubject);
        current = passwords[trying];
        ASSERT_TRUE(hub.waitReloaded()) << hub.binkdLog();
        EXPECT_EQ(current, listedPassword(hub, firstLink));
        EXPECT_TRUE(link.poll(peers, hub, current).sessionOk) << hub.binkdLog();
    }
    EXPECT_EQ(current, "NEWPW4");
    EXPECT_TRUE(hub.crashmailComplaints().empty()) << joined(hub.crashmailComplaints());
}

// The guide's step 7 before binkd runs: a request written at the hub with
// keywarden-tool request is stored as crashmail stores netmail it tossed, so
// a scan leaves it alone (a Local one it would export to the robot's point
// and import again as a second copy) and the robot answers it once; with no
// binkd running there is no pid file, and AFTER_CHANGE has nothing to tell.
TEST_F(DebianHubTest, ARequestWrittenAtTheHubIsAnsweredOnce) {
    const FtnAddress newLink{2, 5020, 3, 0};
    ASSERT_NO_THROW(hub.install({}));
    {
        std::ofstream list(hub.listPath, std::ios::binary | std::ios::app);
        list << kwit::plainEntry(newLink, "OLDPASS");
    }
    const auto request =
        kwit::runCommand({KEYWARDEN_TOOL_BINARY, "request", "--from", "2:5020/3", "--to",
                          kwit::hubRobot.text(), "--subject", "OLDPASS,NEWPASS", hub.netmail},
                         hub.root, hub.root + "/request.txt", kwit::peerTimeout);
    ASSERT_EQ(request.exitCode, 0) << request.output;
    // A scan may come first: that of a mail-run started by binkd or cron at
    // the same moment, whose robot found the netmail directory locked.
    const auto scan = kwit::runCommand({"/usr/bin/flock", hub.netmail, peers.crashmail, "SETTINGS",
                                        hub.spool + "/crashmail.prefs", "SCAN"},
                                       hub.spool, hub.root + "/scan.txt", kwit::peerTimeout);
    ASSERT_EQ(scan.exitCode, 0) << scan.output;
    const auto run =
        kwit::runCommand({hub.mailRun}, hub.spool, hub.root + "/mail-run.txt", kwit::peerTimeout);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "") << "cron would mail it";

    const std::string log = kwit::readText(hub.robotLog);
    EXPECT_EQ(kwit::occurrences(log, "Found Message from 2:5020/3.0"), 1u) << log;
    EXPECT_EQ(kwit::occurrences(log, "has changed to"), 1u) << log;
    EXPECT_EQ(listedPassword(hub, newLink), "NEWPASS");
    EXPECT_FALSE(std::filesystem::exists(hub.robotDir + "/.keywarden-reload-due"))
        << "AFTER_CHANGE failed without a binkd";
    // The answer went out in the link's packet; only the highwater mark stays.
    EXPECT_TRUE(std::filesystem::exists(outboundFileFor(hub, newLink)));
    EXPECT_EQ(kwit::messageFileNames(hub.netmail), std::vector<std::string>{"1.msg"});
    EXPECT_TRUE(hub.crashmailComplaints().empty()) << joined(hub.crashmailComplaints());
}

} // namespace
