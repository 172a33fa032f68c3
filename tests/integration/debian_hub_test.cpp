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
#include <string>
#include <thread>
#include <vector>

namespace {

using kwit::FtnAddress;
using kwit::joined;

// The first link of the examples: crashmail.prefs and passwords.lst.
const FtnAddress firstLink{2, 5020, 1, 0};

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
