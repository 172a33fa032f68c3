// The robot killed at any moment, and runs started together.

#include "node_checks.h"
#include "scenarios.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace {

using namespace kwrobust;
using Clock = std::chrono::steady_clock;

constexpr int busyRequests = 16;

RunOptions productRun() {
    RunOptions options;
    options.fixedClock = false; // the product has no test clock
    return options;
}

// Invariants 2 to 4 right after the kill; then a clean run, invariant 5.
// Returns the number of requests left without an answer.
int checkAfterInterruption(const RobotNode& node, const Reference& reference,
                           const std::string& context) {
    expectIntact(node, reference, false, Answers::AnyComplete, context);
    const RunResult clean = runRobot(node, productRun());
    EXPECT_EQ(clean.exitCode, 0) << context << ": the clean run\n" << clean.output;
    return expectConsistent(node, reference, 0, true, context + ", then a clean run");
}

TEST(KilledAtAnyMoment, NoKillLosesOrCorruptsData) {
    const Scenario scenario = busyNode(busyRequests);
    const Reference reference = referenceRun(scenario, KEYWARDEN_FAULTY_BINARY);

    // How long a whole run takes here: the median of a few (the disk's
    // sync times vary on a shared machine).
    std::vector<Clock::duration> times;
    for (int k = 0; k < 5; ++k) {
        RobotNode node(scenario, KEYWARDEN_PRODUCT_BINARY);
        const auto start = Clock::now();
        ASSERT_EQ(runRobot(node, productRun()).exitCode, 0);
        times.push_back(Clock::now() - start);
    }
    std::sort(times.begin(), times.end());
    const Clock::duration runTime = times[times.size() / 2];

    constexpr int kills = 300;
    int killedMidRun = 0;
    int finished = 0;
    int lostAnswers = 0;
    std::map<std::size_t, int> requestsLeft; // how far the killed runs got
    for (int k = 0; k < kills; ++k) {
        // Delays spread evenly from the start to a little past the end.
        const auto delay = runTime * k * 5 / (4 * kills);
        const std::string context =
            "kill " + std::to_string(k + 1) + " after " +
            std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(delay).count()) +
            " us";
        RobotNode node(scenario, KEYWARDEN_PRODUCT_BINARY);
        const pid_t child = startRobot(node, productRun(), node.root / "console");
        std::this_thread::sleep_for(delay);
        ::kill(child, SIGKILL);
        const int exitCode = waitForRobot(child);
        if (exitCode == 128 + SIGKILL)
            ++killedMidRun;
        else if (exitCode == 0)
            ++finished;
        else
            ADD_FAILURE() << context << ": exit code " << exitCode;
        std::size_t left = 0;
        for (const auto& entry : stateOf(node).netmail)
            for (const StoredFile& file : scenario.messages)
                if (file.toRobot && file.name == entry.first &&
                    entry.second == kwtest::requestMessage(file.fields))
                    ++left;
        ++requestsLeft[left];
        lostAnswers += checkAfterInterruption(node, reference, context);
        if (::testing::Test::HasFailure())
            return;
    }
    std::cout << "[ figures  ] " << kills << " kills of runs of " << busyRequests
              << " requests, spread over a run of "
              << std::chrono::duration_cast<std::chrono::milliseconds>(runTime).count()
              << " ms: " << killedMidRun << " mid-run, " << finished << " after the end; "
              << lostAnswers << " answers lost with the request in hand; requests left:";
    for (const auto& [left, count] : requestsLeft)
        std::cout << " " << left << "x" << count;
    std::cout << "\n";
}

TEST(OverlappingRuns, ExactlyOneOfThreeWorksAndEveryRequestIsHandledOnce) {
    // Enough requests that the run which takes the lock still holds it when
    // the others, started with it, try.
    const Scenario scenario = busyNode(40);
    const Reference reference = referenceRun(scenario, KEYWARDEN_FAULTY_BINARY);
    constexpr int tries = 100;
    constexpr int runsAtOnce = 3;
    const std::string busyLine = "Another run of this robot is working";
    for (int k = 0; k < tries; ++k) {
        const std::string context = "try " + std::to_string(k + 1);
        RobotNode node(scenario, KEYWARDEN_PRODUCT_BINARY);
        int gateEnds[2];
        ASSERT_EQ(::pipe(gateEnds), 0);
        const Gate gate{gateEnds[0], gateEnds[1]};
        std::vector<pid_t> children;
        for (int r = 0; r < runsAtOnce; ++r)
            children.push_back(
                startRobot(node, productRun(), node.root / ("console-" + std::to_string(r)), gate));
        ::close(gate.readEnd);
        ::close(gate.writeEnd); // all three go
        int worked = 0;
        int refused = 0;
        for (int r = 0; r < runsAtOnce; ++r) {
            const int exitCode = waitForRobot(children[r]);
            const std::string console =
                kwtest::readFile(node.root / ("console-" + std::to_string(r)));
            if (exitCode == 0) {
                ++worked;
            } else if (exitCode == 75) {
                ++refused;
                EXPECT_NE(console.find(busyLine), std::string::npos) << context;
            } else {
                ADD_FAILURE() << context << ": exit code " << exitCode << "\n" << console;
            }
        }
        EXPECT_EQ(worked, 1) << context;
        EXPECT_EQ(refused, runsAtOnce - 1) << context;
        // One run's lines in the log: the refused runs wrote nothing.
        const std::string log = *stateOf(node).log;
        const std::string separator = kwtest::repeat(kwtest::rule, 80);
        int runsLogged = 0;
        for (std::size_t at = log.find(separator); at != std::string::npos;
             at = log.find(separator, at + separator.size()))
            ++runsLogged;
        EXPECT_EQ(runsLogged, 2) << context << ": the earlier run's and this one's";
        // No request lost, answered twice or applied twice.
        EXPECT_EQ(expectConsistent(node, reference, 0, false, context), 0);
        if (::testing::Test::HasFailure())
            return;
    }
    std::cout << "[ figures  ] " << tries << " tries of " << runsAtOnce
              << " runs started at once: each time one worked and the others ended with 75\n";
}

} // namespace
