// SPDX-License-Identifier: MIT
// The robot killed at any moment, and runs started together.

#include "node_checks.h"
#include "scenarios.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <random>
#include <string>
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

// Invariants 2 to 4 right after the kill; then a clean run, invariant 5. The
// answers the clean run finds lost or answered twice are added to total.
void checkAfterInterruption(const RobotNode& node, const Reference& reference,
                            const std::string& context, AnswerCount& total) {
    expectIntact(node, reference, false, Answers::AnyComplete, context);
    const RunResult clean = runRobot(node, productRun());
    EXPECT_EQ(clean.exitCode, 0) << context << ": the clean run\n" << clean.output;
    const AnswerCount count = expectConsistent(node, reference, context + ", then a clean run");
    total.lost += count.lost;
    total.twice += count.twice;
}

// The end of an interruption loop's figures line: what the clean runs found,
// then how often each value (an exit code, a number of requests left) came.
template <typename Value>
std::string afterCleanRuns(const AnswerCount& total, const std::string& label,
                           const std::map<Value, int>& tally) {
    std::string text = "after a clean run " + std::to_string(total.lost) + " answers lost, " +
                       std::to_string(total.twice) + " answered twice; " + label + ":";
    for (const auto& [value, count] : tally)
        text += " " + std::to_string(value) + "x" + std::to_string(count);
    return text + "\n";
}

// The moments that matter, for kills aimed through the faulty host: right
// after the k-th list change, the k-th deletion of a request, the k-th
// publication of an answer, the k-th write of the bad-password tally.
std::vector<std::string> aimedMoments(const RobotNode& node, const Reference& reference) {
    std::size_t changes = 0;
    std::size_t deletions = 0;
    std::size_t publications = 0;
    std::size_t tallyWrites = 0;
    // The list's path below the node's root, the same in every node.
    const std::string list = node.listPath.substr(node.root.path.size());
    for (const TracedCall& call : reference.trace.calls) {
        changes += call.operation == "renameat2" && call.path.ends_with(list);
        deletions += call.operation == "unlink" && call.path.ends_with(".msg");
        publications += call.operation == "renameat2" && call.path.ends_with(".msg");
        tallyWrites += call.operation == "rename" && call.path.ends_with("/.keywarden-tally");
    }
    std::vector<std::string> moments;
    for (std::size_t k = 1; k <= changes; ++k)
        moments.push_back("renameat2:" + list + "$:" + std::to_string(k));
    for (std::size_t k = 1; k <= deletions; ++k)
        moments.push_back("unlink:.msg$:" + std::to_string(k));
    for (std::size_t k = 1; k <= publications; ++k)
        moments.push_back("renameat2:.msg$:" + std::to_string(k));
    for (std::size_t k = 1; k <= tallyWrites; ++k)
        moments.push_back("rename:/.keywarden-tally$:" + std::to_string(k));
    return moments;
}

// How long a whole run takes here: the median of a few (the disk's sync
// times vary on a shared machine).
Clock::duration medianRunTime(const Scenario& scenario) {
    std::vector<Clock::duration> times;
    for (int k = 0; k < 5; ++k) {
        RobotNode node(scenario, KEYWARDEN_PRODUCT_BINARY);
        const auto start = Clock::now();
        EXPECT_EQ(runRobot(node, productRun()).exitCode, 0);
        times.push_back(Clock::now() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::size_t requestsLeftIn(const RobotNode& node, const Scenario& scenario) {
    std::size_t left = 0;
    for (const auto& entry : stateOf(node).netmail)
        for (const StoredFile& file : scenario.messages)
            if (file.toRobot && file.name == entry.first &&
                entry.second == kwtest::requestMessage(file.fields))
                ++left;
    return left;
}

TEST(KilledAtAnyMoment, NoKillLosesAnAnswerOrAnswersTwice) {
    const Scenario scenario = busyNode(busyRequests);
    const Reference reference = referenceRun(scenario, KEYWARDEN_FAULTY_BINARY);
    const Clock::duration runTime = medianRunTime(scenario);
    const std::vector<std::string> moments =
        aimedMoments(RobotNode(scenario, KEYWARDEN_FAULTY_BINARY), reference);
    ASSERT_FALSE(moments.empty());

    // Half at random delays spread evenly from the start to a little past
    // the end; half aimed at the moments between a change and its answer.
    constexpr int kills = 400;
    int killedMidRun = 0;
    int finished = 0;
    int aimed = 0;
    AnswerCount total;
    std::map<std::size_t, int> requestsLeft; // how far the killed runs got
    for (int k = 0; k < kills; ++k) {
        const bool aim = k % 2 == 1;
        const std::string& moment = moments[static_cast<std::size_t>(k / 2) % moments.size()];
        const auto delay = runTime * (k / 2) * 5 / (4 * (kills / 2));
        const std::string context =
            "kill " + std::to_string(k + 1) +
            (aim ? " after " + moment
                 : " after " +
                       std::to_string(
                           std::chrono::duration_cast<std::chrono::microseconds>(delay).count()) +
                       " us");
        RobotNode node(scenario, aim ? KEYWARDEN_FAULTY_BINARY : KEYWARDEN_PRODUCT_BINARY);
        int exitCode = 0;
        if (aim) {
            RunOptions options;
            options.killAfter = moment;
            exitCode = runRobot(node, options).exitCode;
            ++aimed;
        } else {
            const pid_t child = startRobot(node, productRun(), node.root / "console");
            std::this_thread::sleep_for(delay);
            ::kill(child, SIGKILL);
            exitCode = waitForRobot(child);
        }
        if (exitCode == 128 + SIGKILL)
            ++killedMidRun;
        else if (exitCode == 0 && !aim)
            ++finished;
        else
            ADD_FAILURE() << context << ": exit code " << exitCode;
        ++requestsLeft[requestsLeftIn(node, scenario)];
        checkAfterInterruption(node, reference, context, total);
        if (::testing::Test::HasFailure())
            return;
    }
    std::cout << "[ figures  ] " << kills << " SIGKILLs of runs of " << busyRequests
              << " requests (" << aimed << " aimed at " << moments.size()
              << " moments: after each list change, deletion and publication; the rest spread "
              << "over a run of "
              << std::chrono::duration_cast<std::chrono::milliseconds>(runTime).count()
              << " ms): " << killedMidRun << " mid-run, " << finished << " after the end; "
              << afterCleanRuns(total, "requests left", requestsLeft);
}

// The signals an operator or a scheduler stops a run with: each takes effect
// (the run ends by it), but never between a change and its answer.
TEST(StoppedBySignals, NoSignalLosesAnAnswerOrAnswersTwice) {
    const Scenario scenario = busyNode(busyRequests);
    const Reference reference = referenceRun(scenario, KEYWARDEN_FAULTY_BINARY);
    const Clock::duration runTime = medianRunTime(scenario);
    const std::vector<std::string> moments =
        aimedMoments(RobotNode(scenario, KEYWARDEN_FAULTY_BINARY), reference);
    const int signals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
    constexpr int runs = 200;
    std::map<int, int> endedBy; // exit code or 128 + signal
    int heldUntilAnswered = 0;
    AnswerCount total;
    for (int k = 0; k < runs; ++k) {
        const int signal = signals[k % 4];
        const bool aim = (k / 4) % 2 == 1;
        const std::string& moment = moments[static_cast<std::size_t>(k / 8) % moments.size()];
        const auto delay = runTime * (k / 2) * 5 / (4 * (runs / 2));
        const std::string context = "signal " + std::to_string(signal) + ", run " +
                                    std::to_string(k + 1) + (aim ? " after " + moment : "");
        RobotNode node(scenario, aim ? KEYWARDEN_FAULTY_BINARY : KEYWARDEN_PRODUCT_BINARY);
        int exitCode = 0;
        if (aim) {
            // Sent from inside, at the moment that matters: it waits until
            // the answer is out, then ends the run.
            RunOptions options;
            options.killAfter = moment + ":" + std::to_string(signal);
            exitCode = runRobot(node, options).exitCode;
            EXPECT_EQ(exitCode, 128 + signal) << context;
            // The answer in hand went out before the signal took effect:
            // nothing is left staged.
            std::vector<std::string> names;
            for (const auto& entry : stateOf(node).netmail)
                names.push_back(entry.first);
            EXPECT_EQ(temporaryFiles(names), std::vector<std::string>{}) << context;
            heldUntilAnswered += exitCode == 128 + signal;
        } else {
            const pid_t child = startRobot(node, productRun(), node.root / "console");
            std::this_thread::sleep_for(delay);
            ::kill(child, signal);
            exitCode = waitForRobot(child);
            EXPECT_TRUE(exitCode == 0 || exitCode == 128 + signal) << context << ": " << exitCode;
        }
        ++endedBy[exitCode];
        checkAfterInterruption(node, reference, context, total);
        if (::testing::Test::HasFailure())
            return;
    }
    std::cout << "[ figures  ] " << runs << " runs stopped by SIGTERM, SIGINT, SIGHUP, SIGQUIT ("
              << runs / 2 << " sent at random moments, " << runs / 2
              << " from inside right after a list change, deletion or publication, "
              << heldUntilAnswered << " of these ended by it once the answer was out); "
              << afterCleanRuns(total, "ended by", endedBy);
}

// Standard output into a pipe whose reader goes away (keywarden | head): the
// next console line fails as a write, and the run ends by the failure rule.
TEST(StandardOutputClosed, NoClosedPipeLosesAnAnswerOrAnswersTwice) {
    const Scenario scenario = busyNode(busyRequests);
    const Reference reference = referenceRun(scenario, KEYWARDEN_FAULTY_BINARY);
    std::size_t outputSize = 0;
    {
        RobotNode node(scenario, KEYWARDEN_PRODUCT_BINARY);
        outputSize = runRobot(node, productRun()).output.size();
    }
    ASSERT_GT(outputSize, 0u);
    std::mt19937 random(16);
    constexpr int closes = 150;
    std::map<int, int> endedBy;
    AnswerCount total;
    for (int k = 0; k < closes; ++k) {
        const std::size_t keep = std::uniform_int_distribution<std::size_t>(0, outputSize)(random);
        const std::string context =
            "pipe closed after " + std::to_string(keep) + " bytes, run " + std::to_string(k + 1);
        RobotNode node(scenario, KEYWARDEN_PRODUCT_BINARY);
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        const pid_t child = startRobotWritingTo(node, productRun(), ends[1]);
        ::close(ends[1]);
        std::size_t got = 0;
        char buffer[256];
        while (got < keep) {
            const ssize_t n = ::read(ends[0], buffer, std::min(sizeof buffer, keep - got));
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        ::close(ends[0]);
        const int exitCode = waitForRobot(child);
        EXPECT_TRUE(exitCode == 0 || exitCode == 101) << context << ": exit code " << exitCode;
        ++endedBy[exitCode];
        checkAfterInterruption(node, reference, context, total);
        if (::testing::Test::HasFailure())
            return;
    }
    std::cout << "[ figures  ] " << closes << " runs with standard output into a pipe closed "
              << "after a random number of bytes (of " << outputSize
              << "): " << afterCleanRuns(total, "ended by", endedBy);
}

TEST(OverlappingRuns, ExactlyOneOfThreeWorksAndEveryRequestIsHandledOnce) {
    // Enough requests that the run which takes the lock mostly still holds
    // it when the others, started with it, try; and no wait for it. A run
    // started late on a starved machine may find the lock free again: then
    // it works after the other, which is right too, so a try is judged by
    // what the runs that met each other did, and most tries must overlap.
    Scenario scenario = busyNode(40);
    scenario.lockWait = "0";
    const Reference reference = referenceRun(scenario, KEYWARDEN_FAULTY_BINARY);
    constexpr int tries = 100;
    constexpr int runsAtOnce = 3;
    const std::string busyLine = "Another run of this robot is working";
    int overlapped = 0;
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
        EXPECT_GE(worked, 1) << context;
        EXPECT_EQ(worked + refused, runsAtOnce) << context;
        overlapped += worked == 1;
        // Only the working runs' lines in the log: the refused runs wrote
        // nothing.
        const std::string log = *stateOf(node).log;
        const std::string separator = kwtest::repeat(kwtest::rule, 80);
        int runsLogged = 0;
        for (std::size_t at = log.find(separator); at != std::string::npos;
             at = log.find(separator, at + separator.size()))
            ++runsLogged;
        EXPECT_EQ(runsLogged, 1 + worked) << context << ": the earlier run's and the working ones'";
        // No request lost, answered twice or applied twice.
        const AnswerCount count = expectConsistent(node, reference, context);
        EXPECT_EQ(count.lost + count.twice, 0);
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_GE(overlapped, tries / 2) << "too few tries where the runs met each other";
    std::cout << "[ figures  ] " << tries << " tries of " << runsAtOnce
              << " runs started at once: " << overlapped
              << " times one worked and the others ended with 75; in the rest "
              << "a late run found the lock free again and worked after the other\n";
}

} // namespace
