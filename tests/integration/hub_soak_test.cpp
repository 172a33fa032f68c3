// SPDX-License-Identifier: MIT
// A hub soak: the README's Debian hub (the shipped examples, binkd as its
// unit runs it, mail-run after every session and from "cron") with twenty
// links changing their passwords in random order, while robot runs overlap,
// the robot is killed at random moments and the operator edits the list.
// Every request must be answered exactly once; every link's first session
// after its answers left the hub must be accepted with its newest password
// (no link is told of a change before binkd took it); binkd refuses nobody
// else; the list never misses a line; the robot ends only with 0, 75
// or the kill.

#include "debian_hub.h"
#include "round_trip_checks.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using kwit::FtnAddress;
using Clock = std::chrono::steady_clock;

constexpr int linkCount = 20;
constexpr int workerCount = 6;     // links in flight at once
constexpr int changesWanted = 300; // password changes made, at least
constexpr int roundLimit = 800;
constexpr auto timeLimit = std::chrono::seconds(240);

// The answers' subjects as the example keyswap.cfg sets them.
const std::string okSubject = "";
const std::string badSubject = "Bad password";
const std::string helpSubject = "How to change your password";

// What the soak counts; guarded by Soak::mutex.
struct Figures {
    int rounds = 0, requests = 0, changes = 0, doubles = 0, wrongOld = 0, helps = 0;
    int answersOk = 0, answersBad = 0, answersHelp = 0, answersOther = 0;
    int lost = 0, twice = 0;
    int refusedExpected = 0, refusedOtherwise = 0, acceptedWrongly = 0, retriedPolls = 0;
    int unsettled = 0;
    int cronRuns = 0, killsSent = 0, binkdRestarts = 0;
    std::string binkdEnd; // the last lines of the log before binkd's first end
    int edits = 0, editsBusy = 0, editsFailed = 0;
    long samples = 0, badSamples = 0;
    std::vector<std::string> faults;
    std::vector<std::string> retryReasons; // the first polls that did not reach a session
};

bool editAvailable() {
    kwtest::ScratchDir scratch;
    const auto help = kwit::runCommand({KEYWARDEN_TOOL_BINARY, "--help"}, scratch.path,
                                       scratch.path + "/help.txt", kwit::peerTimeout);
    return help.exitCode == 0 && help.output.find("\n  edit ") != std::string::npos;
}

void writeScript(const std::string& path, const std::string& text) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::filesystem::permissions(path, std::filesystem::perms::owner_all |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
}

struct Link {
    std::unique_ptr<kwit::HubLink> hubLink;
    FtnAddress address;
    std::string password; // what the hub holds, and so what the mailer uses
    int serial = 0;       // for fresh new passwords
};

class HubSoak : public ::testing::Test {
  protected:
    void SetUp() override {
        KWIT_FIND_MAILER_PEERS(peers);
        const char* seedText = std::getenv("KEYWARDEN_SOAK_SEED");
        seed = seedText ? static_cast<unsigned>(std::stoul(seedText)) : std::random_device{}();
        robotBinary = std::filesystem::canonical(KEYWARDEN_BINARY).string();
        runsFile = scratch.path + "/robot-runs.txt";
        robotOutput = scratch.path + "/robot-output.txt";
    }

    void fault(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        if (figures.faults.size() < 40)
            figures.faults.push_back(text);
    }

    // --- the hub ---------------------------------------------------------

    void buildHub() {
        std::string nodeLines, list = "; Session passwords of the hub's links\n";
        for (int n = 1; n <= linkCount; ++n) {
            Link link;
            // Nodes 2:5020/101 and up: never the hub's own 2:5020/9.
            link.address = FtnAddress{2, 5020, 100 + n, 0};
            link.password = "INIT" + std::to_string(n);
            const std::string packetPassword = "PKTPW" + std::to_string(n);
            nodeLines += "NODE " + link.address.text() + " \"\" \"" + packetPassword + "\"\n";
            list += kwit::plainEntry(link.address, link.password);
            link.hubLink = std::make_unique<kwit::HubLink>(
                scratch.path + "/links", "L" + std::to_string(n), link.address, packetPassword);
            // A link's binkd names a packet after the second it sends it, and
            // the hub's binkd takes a file of the same name and size as one
            // its inbound holds for "already have" and drops it: links that
            // send in the same second packets of the same size would lose
            // requests. Real links are not that alike; each link here writes
            // texts of its own length.
            link.hubLink->requestText += std::string(static_cast<std::size_t>(41 * n), '.') + "\n";
            links.push_back(std::move(link));
        }
        // The robot's exit codes: mail-run starts it through a recorder.
        const std::string recorder = scratch.path + "/robot-recorder";
        writeScript(recorder, "#!/bin/sh\n" + hub.robotDir + "/keywarden \"$@\" >> " + robotOutput +
                                  " 2>&1 &\npid=$!\n" + "echo \"start $pid\" >> " + runsFile +
                                  "\nwait \"$pid\"\nrc=$?\n" + "echo \"end $pid $rc\" >> " +
                                  runsFile + "\nexit \"$rc\"\n");
        hub.install(
            {{},
             {{"NODE 2:5020/1.0 \"\" \"PKTPW1\"\nNODE 2:5020/2.0 \"\" \"PKTPW2\"\n", nodeLines}},
             {{hub.robotDir + "/keywarden --quiet", recorder + " --quiet"}},
             list});
        // The soak sends wrong old passwords on purpose and expects every
        // request answered: the robot counts them (its tally is written under
        // the kills and overlaps too) but never reaches this limit.
        {
            std::ofstream config(hub.robotDir + "/keyswap.cfg", std::ios::binary | std::ios::app);
            config << "BAD_PASSWORD_LIMIT=999\n";
        }
        hub.startBinkd(peers);
        // The operator's editor adds a note to the copy it is given.
        editor = scratch.path + "/editor";
        writeScript(editor, "#!/bin/sh\nfor f; do :; done\n"
                            "printf '; operator note %s\\n' \"$(date +%s%N)\" >> \"$f\"\n");
        ::setenv("EDITOR", editor.c_str(), 1);
        ::unsetenv("VISUAL");
    }

    // mail-run keeps crashmail and the robot apart only when a run of the
    // robot locks the netmail directory: a run started while it is locked,
    // told not to wait for it, then ends with 75.
    bool robotLocksNetmail() {
        const std::string config = hub.robotDir + "/keyswap.cfg";
        const std::string settings = kwit::readText(config);
        kwtest::writeFile(config, settings + "LOCK_WAIT=0\n");
        const int fd = ::open(hub.netmail.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            throw std::runtime_error("cannot lock " + hub.netmail);
        const auto probe = kwit::runCommand({hub.robotDir + "/keywarden"}, hub.spool,
                                            scratch.path + "/lock-probe.txt", kwit::peerTimeout);
        ::close(fd);
        kwtest::writeFile(config, settings);
        return probe.exitCode == 75;
    }

    // Runs of the robot: pid and exit code (-1 while it runs).
    std::map<int, int> robotRuns() const {
        std::map<int, int> runs;
        std::ifstream in(runsFile);
        std::string word;
        int pid = 0, code = 0;
        while (in >> word >> pid) {
            if (word == "start")
                runs.emplace(pid, -1);
            else if (in >> code)
                runs[pid] = code;
        }
        return runs;
    }

    // SIGKILL to a robot that is running now, through a pidfd, so that a
    // pid taken by another process meanwhile is never hit.
    bool killRobot(int pid) {
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (fd < 0)
            return false;
        std::error_code error;
        const auto exe =
            std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
        bool sent = false;
        if (!error && exe.string() == robotBinary)
            sent = ::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0) == 0;
        ::close(fd);
        return sent;
    }

    // No mail of link is in the hub's hands any more: its packet tossed, its
    // requests answered, the answers exported, binkd done with the reloads
    // it began. Checked holding the netmail directory's lock, so that neither
    // crashmail nor the robot works meanwhile. A reload still due (a run
    // killed before its AFTER_CHANGE) is not waited for: an answer to a
    // change must not have left the hub before binkd took the change, so a
    // link that has its answer is never refused with the password it was
    // told.
    bool settled(const Link& link) { return unsettledBy(link).empty(); }

    // What still keeps link's mail in the hub's hands; empty when nothing.
    std::string unsettledBy(const Link& link) {
        const int fd = ::open(hub.netmail.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return "no netmail directory";
        std::string reason;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            try {
                for (const auto& name : kwit::filesIn(hub.inbound))
                    if (name.size() > 4 && (name.substr(name.size() - 4) == ".pkt" ||
                                            name.substr(name.size() - 4) == ".PKT"))
                        reason += " inbound " + name;
                for (const auto& name : kwit::filesIn(hub.netmail)) {
                    if (name.rfind(".keywarden-", 0) == 0) {
                        reason += " netmail " + name;
                        continue;
                    }
                    if (name.size() < 4 || name.substr(name.size() - 4) != ".msg")
                        continue;
                    const auto message = kwit::readStoredMessage(hub.netmail + "/" + name);
                    if (message.originText() == link.address.text() ||
                        message.destinationText() == link.address.text())
                        reason += " netmail " + name + " (" + message.originText() + " to " +
                                  message.destinationText() + ")";
                }
            } catch (const std::exception& error) {
                reason += std::string(" ") + error.what();
            }
            ::flock(fd, LOCK_UN);
        } else {
            reason = " the netmail directory is locked";
        }
        ::close(fd);
        if (reason.empty() && !hub.binkdReloaded())
            reason = " binkd has not reloaded yet";
        return reason;
    }

    // A poll that reached binkd's password check: accepted, or refused for
    // its password. Other failures (binkd listening anew after a reload)
    // are tried again.
    enum class Poll { accepted, refused, failed };
    Poll poll(const Link& link, const std::string& password) {
        const auto giveUp = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < giveUp) {
            const auto result = link.hubLink->poll(peers, hub, password);
            if (result.sessionOk)
                return Poll::accepted;
            if (result.log.find("ncorrect password") != std::string::npos ||
                result.log.find("Bad password") != std::string::npos)
                return Poll::refused;
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++figures.retriedPolls;
                if (figures.retryReasons.size() < 3)
                    figures.retryReasons.push_back(link.hubLink->node.label + ":" +
                                                   kwit::joined(kwit::binkdComplaints(result.log)));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        fault(link.hubLink->node.label + ": no session with the hub in 20 s");
        return Poll::failed;
    }

    // --- one link's turn -------------------------------------------------

    void round(Link& link, std::mt19937& random) {
        const std::string label = link.hubLink->node.label;
        const std::string fresh =
            "N" + std::to_string(link.address.node) + "X" + std::to_string(++link.serial);
        std::vector<std::string> subjects;
        std::multiset<std::string> expected;
        std::string newest = link.password;
        bool wrongOld = false;
        const int kind = std::uniform_int_distribution<int>(0, 99)(random);
        int changes = 0, doubles = 0, helps = 0;
        if (kind < 50) { // one change
            subjects = {link.password + "," + fresh};
            expected = {okSubject};
            newest = fresh;
            changes = 1;
        } else if (kind < 65) { // the same request twice in one poll
            subjects = {link.password + "," + fresh, link.password + "," + fresh};
            expected = {okSubject, okSubject};
            newest = fresh;
            changes = 1;
            doubles = 1;
        } else if (kind < 75) { // a change and a help request in one poll
            subjects = {"%HELP", link.password + "," + fresh};
            expected = {helpSubject, okSubject};
            newest = fresh;
            changes = 1;
            helps = 1;
        } else if (kind < 90) { // a wrong old password
            subjects = {"WRONG" + link.password + "," + fresh};
            expected = {badSubject};
            wrongOld = true;
        } else {
            subjects = {"%HELP"};
            expected = {helpSubject};
            helps = 1;
        }
        link.hubLink->writeRequests(peers, subjects);

        // Delivered with the password the hub holds; from then on the
        // link's mailer uses the new one, as the README tells it.
        const Poll delivery = poll(link, link.password);
        if (delivery == Poll::refused)
            fault(label + ": delivery with its current password " + link.password + " refused");
        if (delivery != Poll::accepted)
            return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++figures.rounds;
            figures.requests += static_cast<int>(subjects.size());
            figures.changes += changes;
            figures.doubles += doubles;
            figures.helps += helps;
            figures.wrongOld += wrongOld ? 1 : 0;
        }

        if (!kwit::waitUntil([&] { return settled(link); }, std::chrono::seconds(30))) {
            std::lock_guard<std::mutex> lock(mutex);
            ++figures.unsettled;
            if (figures.faults.size() < 40)
                figures.faults.push_back(
                    label + ": the hub did not finish its mail in 30 s:" + unsettledBy(link));
        }

        if (wrongOld) {
            // The mailer tries the new password first; binkd refuses it, so
            // the link goes back to the old one, which collects the answer.
            const Poll tried = poll(link, fresh);
            std::lock_guard<std::mutex> lock(mutex);
            if (tried == Poll::refused)
                ++figures.refusedExpected;
            else if (tried == Poll::accepted) {
                ++figures.acceptedWrongly;
                figures.faults.push_back(label + ": binkd accepted " + fresh +
                                         ", asked for with a wrong old password");
            }
        }
        Poll collect = poll(link, newest);
        if (collect == Poll::refused) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++figures.refusedOtherwise;
                figures.faults.push_back(label + ": refused with its newest password " + newest);
            }
            // As the README tells a link: back to the old password; the
            // answer that then arrives says why.
            if (newest != link.password) {
                collect = poll(link, link.password);
                if (collect == Poll::accepted)
                    fault(label + ": accepted again with its old password " + link.password);
                newest = link.password;
            }
        }
        link.password = newest;
        if (collect != Poll::accepted)
            return;
        countAnswers(link, expected);
    }

    void countAnswers(const Link& link, std::multiset<std::string> expected) {
        const auto answers = link.hubLink->collectAnswers(peers);
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& answer : answers) {
            if (answer.subject == okSubject)
                ++figures.answersOk;
            else if (answer.subject == badSubject)
                ++figures.answersBad;
            else if (answer.subject == helpSubject)
                ++figures.answersHelp;
            else
                ++figures.answersOther;
            const auto match = expected.find(answer.subject);
            if (match != expected.end()) {
                expected.erase(match);
            } else {
                ++figures.twice;
                if (figures.faults.size() < 40)
                    figures.faults.push_back(link.hubLink->node.label + ": unexpected answer \"" +
                                             answer.subject + "\" (" + answer.fileName + ")");
            }
        }
        for (const auto& missing : expected) {
            ++figures.lost;
            if (figures.faults.size() < 40)
                figures.faults.push_back(link.hubLink->node.label + ": no answer \"" + missing +
                                         "\"");
        }
    }

    // --- what runs beside the links --------------------------------------

    void cron(std::atomic<bool>& stop, unsigned threadSeed) {
        std::mt19937 random(threadSeed);
        while (!stop) {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::uniform_int_distribution<int>(50, 400)(random)));
            kwit::runCommand({hub.mailRun}, hub.spool,
                             scratch.path + "/cron-" + std::to_string(threadSeed % 7) + ".txt",
                             kwit::peerTimeout * 3);
            std::lock_guard<std::mutex> lock(mutex);
            ++figures.cronRuns;
        }
    }

    void killer(std::atomic<bool>& stop, unsigned threadSeed) {
        std::mt19937 random(threadSeed);
        while (!stop) {
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
            std::vector<int> running;
            for (const auto& [pid, code] : robotRuns())
                if (code == -1)
                    running.push_back(pid);
            if (running.empty() || std::uniform_int_distribution<int>(0, 2)(random) != 0)
                continue;
            const int pid =
                running[std::uniform_int_distribution<std::size_t>(0, running.size() - 1)(random)];
            // A random moment within the run.
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
            if (killRobot(pid)) {
                std::lock_guard<std::mutex> lock(mutex);
                ++figures.killsSent;
            }
        }
    }

    void operatorEdits(std::atomic<bool>& stop, unsigned threadSeed) {
        std::mt19937 random(threadSeed);
        while (!stop) {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::uniform_int_distribution<int>(300, 1500)(random)));
            const auto edit =
                kwit::runCommand({KEYWARDEN_TOOL_BINARY, "edit", hub.robotDir}, hub.spool,
                                 scratch.path + "/edit.txt", kwit::peerTimeout);
            std::lock_guard<std::mutex> lock(mutex);
            if (edit.exitCode == 0)
                ++figures.edits;
            else if (edit.exitCode == 75)
                ++figures.editsBusy;
            else {
                ++figures.editsFailed;
                if (figures.faults.size() < 40)
                    figures.faults.push_back("keywarden-tool edit ended with " +
                                             std::to_string(edit.exitCode) + ": " + edit.output);
            }
        }
    }

    // binkd.service restarts binkd when it ends; so does this.
    void binkdGuard(std::atomic<bool>& stop) {
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::string log;
            if (!hub.restartBinkdIfEnded(peers, log))
                continue;
            std::lock_guard<std::mutex> lock(mutex);
            if (++figures.binkdRestarts == 1) {
                // The server manager's last words.
                std::istringstream lines(log);
                std::string line;
                std::vector<std::string> server;
                while (std::getline(lines, line))
                    if (line.find("servmgr") != std::string::npos)
                        server.push_back(line);
                if (server.size() > 3)
                    server.erase(server.begin(), server.end() - 3);
                figures.binkdEnd = kwit::joined(server);
            }
        }
    }

    // Every link's line is in the list, once, whenever anyone looks.
    void sampler(std::atomic<bool>& stop) {
        while (!stop) {
            std::string bytes;
            try {
                bytes = kwit::readText(hub.listPath);
            } catch (const std::exception&) {
            }
            long bad = 0;
            for (const auto& link : links) {
                const std::string prefix = "\n" + link.address.text() + " ";
                if (kwit::occurrences("\n" + bytes, prefix) != 1)
                    bad = 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::lock_guard<std::mutex> lock(mutex);
            ++figures.samples;
            figures.badSamples += bad;
            if (bad && figures.badSamples <= 3)
                figures.faults.push_back("the list misses a line or holds one twice:\n" + bytes);
        }
    }

    kwtest::ScratchDir scratch;
    kwit::PeerPrograms peers;
    kwit::DebianHub hub{scratch.path};
    std::vector<Link> links;
    std::string robotBinary, runsFile, robotOutput, editor;
    unsigned seed = 0;
    std::mutex mutex;
    Figures figures;
};

TEST_F(HubSoak, EveryChangeIsAnsweredOnceAndOpensTheLinksNextSession) {
    ASSERT_NO_THROW(buildHub());
    // Without that lock mail-run cannot keep crashmail and the robot apart:
    // the soak would measure their overlap (runtime errors 2, answers left
    // behind), not the hub.
    ASSERT_TRUE(robotLocksNetmail())
        << "a run started while the netmail directory was locked did not end with 75";
    const bool edits = editAvailable();
    const auto started = Clock::now();

    std::atomic<bool> stopSide{false}, stopSampler{false};
    std::vector<std::thread> side;
    side.emplace_back([&] { cron(stopSide, seed + 1); });
    side.emplace_back([&] { killer(stopSide, seed + 2); });
    if (edits)
        side.emplace_back([&] { operatorEdits(stopSide, seed + 3); });
    std::thread watch([&] { sampler(stopSampler); });
    std::thread guard([&] { binkdGuard(stopSampler); });

    // Each worker takes its own links in random order.
    std::atomic<int> roundsStarted{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < workerCount; ++w)
        workers.emplace_back([&, w] {
            std::mt19937 random(seed + 10 + static_cast<unsigned>(w));
            std::vector<Link*> mine;
            for (int n = w; n < linkCount; n += workerCount)
                mine.push_back(&links[static_cast<std::size_t>(n)]);
            for (;;) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (figures.changes >= changesWanted)
                        return;
                }
                if (++roundsStarted > roundLimit || Clock::now() - started > timeLimit)
                    return;
                Link& link =
                    *mine[std::uniform_int_distribution<std::size_t>(0, mine.size() - 1)(random)];
                try {
                    round(link, random);
                } catch (const std::exception& error) {
                    fault(link.hubLink->node.label + ": " + error.what());
                }
            }
        });
    for (auto& worker : workers)
        worker.join();
    stopSide = true;
    for (auto& thread : side)
        thread.join();

    // Nothing left behind: one quiet mail run, then every link collects
    // with its newest password; anything that arrives now came twice.
    const auto drainEnd = Clock::now() + std::chrono::seconds(60);
    for (;;) {
        kwit::runCommand({hub.mailRun}, hub.spool, scratch.path + "/last-run.txt",
                         kwit::peerTimeout);
        if (std::all_of(links.begin(), links.end(),
                        [&](const Link& link) { return settled(link); }) ||
            Clock::now() > drainEnd)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (auto& link : links) {
        if (const auto reason = unsettledBy(link); !reason.empty())
            fault(link.hubLink->node.label +
                  ": the hub did not finish its mail at the end:" + reason);
        if (poll(link, link.password) == Poll::accepted)
            countAnswers(link, {});
        else
            fault(link.hubLink->node.label + ": refused at the end with " + link.password);
    }
    stopSampler = true;
    watch.join();
    guard.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

    // The robot's runs and their ends. A run that binkd's exec started with
    // the last sessions may still be waiting for the locks: it ends within
    // LOCK_WAIT.
    kwit::waitUntil(
        [&] {
            for (const auto& [pid, code] : robotRuns())
                if (code == -1)
                    return false;
            return true;
        },
        std::chrono::seconds(90));
    std::map<int, int> codes;
    int runs = 0;
    for (const auto& [pid, code] : robotRuns()) {
        ++runs;
        ++codes[code];
    }
    std::ostringstream report;
    report << "hub soak (seed " << seed << ", " << seconds << " s): " << linkCount << " links, "
           << figures.rounds << " rounds, " << figures.requests << " requests: " << figures.changes
           << " password changes (" << figures.doubles << " sent twice in one poll), "
           << figures.wrongOld << " with a wrong old password, " << figures.helps << " %HELP\n"
           << "  answers: " << figures.answersOk << " changed, " << figures.answersBad
           << " bad password, " << figures.answersHelp << " help, " << figures.answersOther
           << " other; lost " << figures.lost << ", twice " << figures.twice << "\n"
           << "  sessions: " << figures.refusedExpected
           << " refused as expected (new password after a wrong old one), "
           << figures.refusedOtherwise
           << " refused otherwise (with the password the link was told), "
           << figures.acceptedWrongly << " accepted wrongly, " << figures.retriedPolls
           << " polls retried\n"
           << "  robot runs: " << runs << " (" << figures.cronRuns << " mail runs from cron, the "
           << "rest from binkd's exec), SIGKILLs sent " << figures.killsSent << "; exit codes:";
    for (const auto& [code, count] : codes)
        report << " " << (code == -1 ? std::string("unfinished") : std::to_string(code)) << "x"
               << count;
    report << "\n  operator edits: ";
    if (edits)
        report << figures.edits << " done, " << figures.editsBusy << " found a run working, "
               << figures.editsFailed << " failed";
    else
        report << "none (this keywarden-tool has no edit command)";
    report << "\n  binkd ended and was started again (as its unit's Restart= does): "
           << figures.binkdRestarts << " times";
    if (figures.binkdRestarts > 0)
        report << "; the first time its log ended:" << figures.binkdEnd;
    if (!figures.retryReasons.empty())
        report << "\n  first polls tried again:" << kwit::joined(figures.retryReasons);
    report << "\n  list samples: " << figures.samples << ", missing a line: " << figures.badSamples
           << "\n";
    std::printf("%s", report.str().c_str());
    // What the robot printed: with --quiet only its failures.
    // Under LeakSanitizer a robot killed during its exit-time leak check
    // leaves "==PID==Unable to get registers from thread TID." behind: the
    // sanitizer's own line about the kill, not the robot's.
    std::string failures;
    if (std::filesystem::exists(robotOutput)) {
        std::istringstream lines(kwit::readText(robotOutput));
        for (std::string line; std::getline(lines, line);)
            if (!std::regex_match(line, std::regex("==[0-9]+==Unable to get registers from "
                                                   "thread [0-9]+\\.")))
                failures += line + "\n";
    }
    EXPECT_EQ(failures, "") << "the robot reported";

    EXPECT_GE(figures.changes, 100) << report.str();
    EXPECT_EQ(figures.lost, 0);
    EXPECT_EQ(figures.twice, 0);
    EXPECT_EQ(figures.refusedOtherwise, 0);
    EXPECT_EQ(figures.acceptedWrongly, 0);
    EXPECT_EQ(figures.badSamples, 0);
    EXPECT_EQ(figures.unsettled, 0);
    for (const auto& [code, count] : codes)
        EXPECT_TRUE(code == 0 || code == 75 || code == 128 + SIGKILL)
            << count << " robot runs ended with " << code;
    EXPECT_LE(codes[128 + SIGKILL], figures.killsSent);
    EXPECT_TRUE(figures.faults.empty()) << kwit::joined(figures.faults);
    // The list ends with every link's newest password.
    const std::string list = kwit::readText(hub.listPath);
    for (const auto& link : links)
        EXPECT_EQ(kwit::occurrences(list, kwit::plainEntry(link.address, link.password)), 1u)
            << link.address.text() << " " << link.password << " in\n"
            << list;
    if (edits) {
        EXPECT_EQ(static_cast<int>(kwit::occurrences(list, "; operator note ")), figures.edits)
            << list;
    }
    EXPECT_TRUE(hub.crashmailComplaints().empty()) << kwit::joined(hub.crashmailComplaints());
}

} // namespace
