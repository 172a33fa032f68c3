// SPDX-License-Identifier: MIT
// Every host call of whole runs failed in turn. Each scenario runs once
// fault-free to count its calls; then once per call and fitting error with
// that call failing, followed by a clean run, and the node is checked after
// both.

#include "node_checks.h"
#include "scenarios.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <iostream>
#include <map>

namespace {

using namespace kwrobust;

struct Fault {
    std::string error; // an errno number, or "short"
    // A fault the robot handles by rule: the run must go on and end as the
    // fault-free run did (or, for a lock held elsewhere, end with 75 having
    // done nothing).
    bool handled = false;
    // The call after it fails too, with this errno (0: it does not).
    int nextFails = 0;
};

std::string number(int osError) {
    return std::to_string(osError);
}

// The errors that fit each host call.
std::vector<Fault> faultsFor(const std::string& operation) {
    const std::map<std::string, std::vector<Fault>> table = {
        {"open", {{number(EACCES)}, {number(ENOENT)}}},
        {"create", {{number(EACCES)}, {number(ENOSPC)}}},
        {"read", {{number(EIO)}, {"short", true}}},
        {"pread", {{number(EIO)}, {"short", true}}},
        {"write", {{number(ENOSPC)}, {"short", true}}},
        {"fsync", {{number(EIO)}}},
        {"close", {{number(EIO)}}},
        {"fstat", {{number(EIO)}}},
        {"stat", {{number(EIO)}}},
        {"lstat", {{number(EIO)}}},
        {"ftruncate", {{number(EIO)}}},
        {"unlink", {{number(EACCES)}}},
        {"rename", {{number(EACCES)}, {number(EIO)}}},
        // A file system without the no-replace rename: publishing falls back
        // to a hard link, which may fail in turn.
        {"renameat2", {{number(EACCES)}, {number(EINVAL), true}, {number(EINVAL), false, EACCES}}},
        {"link", {{number(EACCES)}}},
        {"fchown", {{number(EIO)}}},
        {"fchmod", {{number(EIO)}}},
        {"opendir", {{number(EACCES)}}},
        {"readdir", {{number(EIO)}}},
        {"closedir", {{number(EIO)}}},
        // A lock another process holds for a moment is waited for.
        {"flock", {{number(EWOULDBLOCK), true}, {number(ENOLCK)}}},
        {"realpath", {{number(EACCES)}}},
        {"getrandom", {{number(EIO)}, {"short", true}}},
    };
    const auto found = table.find(operation);
    return found == table.end() ? std::vector<Fault>{{number(EIO)}} : found->second;
}

// The word the "Runtime error" location begins with for a failed call.
std::vector<std::string> locationWords(const std::string& operation) {
    const std::map<std::string, std::vector<std::string>> table = {
        {"open", {"open "}},
        {"create", {"create "}},
        {"read", {"read "}},
        {"pread", {"read "}},
        {"write", {"write "}},
        {"fsync", {"sync "}},
        {"close", {"close "}},
        {"fstat", {"examine "}},
        {"stat", {"examine "}},
        {"lstat", {"examine "}},
        {"ftruncate", {"truncate "}},
        {"unlink", {"delete "}},
        {"rename", {"rename "}},
        {"renameat2", {"rename ", "exchange "}},
        {"link", {"link "}},
        {"fchown", {"chown "}},
        {"fchmod", {"chmod "}},
        {"opendir", {"list "}},
        {"readdir", {"list "}},
        {"closedir", {"list "}},
        {"flock", {"lock "}},
        {"realpath", {"resolve "}},
        {"getrandom", {"get random bytes"}},
    };
    const auto found = table.find(operation);
    return found == table.end() ? std::vector<std::string>{operation} : found->second;
}

// The trial of publishing: a link refused there means that the directory
// cannot publish at all, and the location names the directory.
bool isPublishingTrialLink(const TracedCall& call) {
    return call.operation == "link" &&
           call.path.substr(call.path.rfind('/') + 1).starts_with(probeAnswerStem);
}

// The path a location must name: the path of the call, or the target of a
// call on two paths.
std::string namedPath(const TracedCall& call) {
    const std::size_t arrow = call.path.find(" -> ");
    const std::string target = arrow == std::string::npos ? call.path : call.path.substr(arrow + 4);
    if (isPublishingTrialLink(call))
        return target.substr(0, target.rfind('/'));
    return target;
}

std::string lastLine(const std::string& output) {
    const std::vector<std::string> lines = kwtest::outputLines(output);
    return lines.empty() ? "" : lines.back();
}

// 1. The run ended with "Runtime error N at ..." naming the failed call, with
// exit code N.
void expectRuntimeErrorNaming(const RunResult& result, const TracedCall& call,
                              const std::string& path, int osError, const std::string& context) {
    SCOPED_TRACE(context);
    const std::string line = lastLine(result.output);
    const std::string prefix = "Runtime error " + std::to_string(result.exitCode) + " at ";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << "exit " << result.exitCode << ", last line: " << line;
    const std::string location = line.substr(prefix.size());
    bool named = false;
    for (const std::string& word : isPublishingTrialLink(call)
                                       ? std::vector<std::string>{"publish answers in "}
                                       : locationWords(call.operation))
        named = named || location.rfind(word, 0) == 0;
    EXPECT_TRUE(named) << "the location does not name " << call.operation << ": " << line;
    if (call.operation != "getrandom") {
        EXPECT_NE(location.find(path), std::string::npos)
            << "the location does not name " << path << ": " << line;
    }
    if (osError == EACCES) {
        EXPECT_EQ(result.exitCode, 5);
    }
    if (osError == ENOENT) {
        EXPECT_TRUE(result.exitCode == 2 || result.exitCode == 3) << result.exitCode;
    }
}

// The stored messages, serials blanked out; without the leftovers of a
// killed run, which a run that cannot list a directory leaves for the next.
std::map<std::string, std::string> storedMessages(const NodeState& state) {
    std::map<std::string, std::string> messages;
    for (const auto& [name, bytes] : state.netmail)
        if (name != leftoverAnswer)
            messages[name] = withoutSerial(bytes);
    return messages;
}

void expectSameNode(const NodeState& state, const NodeState& expected, const std::string& context) {
    SCOPED_TRACE(context);
    EXPECT_EQ(state.list, expected.list);
    EXPECT_EQ(state.log, expected.log);
    EXPECT_EQ(storedMessages(state), storedMessages(expected));
}

// An open of a listed stored message that says the file is gone: the run
// skips that message by rule and handles the others, in another order than
// the reference run (ProgramRun tests that case on its own).
bool isGoneMessage(const TracedCall& call, const Fault& fault) {
    return call.operation == "open" && fault.error == number(ENOENT) &&
           call.path.find("/netmail/") != std::string::npos && call.path.ends_with(".msg");
}

class EveryHostCallFailedInTurn : public ::testing::TestWithParam<Scenario> {};

TEST_P(EveryHostCallFailedInTurn, NoFailureLosesOrCorruptsData) {
    int faultyRuns = 0;
    int endedWithError = 0;
    int wentOn = 0;
    int lostAnswers = 0;
    int answeredTwice = 0;
    std::map<std::string, int> failedByOperation;
    {
        const Scenario& scenario = GetParam();
        SCOPED_TRACE(scenario.name);
        const Reference reference = referenceRun(scenario, KEYWARDEN_FAULTY_BINARY);
        const std::vector<TracedCall>& calls = reference.trace.calls;
        ASSERT_FALSE(calls.empty());
        for (std::size_t k = 0; k < calls.size(); ++k) {
            const TracedCall& call = calls[k];
            for (const Fault& fault : faultsFor(call.operation)) {
                if (isGoneMessage(call, fault))
                    continue;
                const std::string context = scenario.name + ": call " + std::to_string(k + 1) +
                                            " " + call.operation + " " + call.path +
                                            " fails with " + fault.error;
                RobotNode node(scenario, KEYWARDEN_FAULTY_BINARY);
                RunOptions options;
                options.faultAt = std::to_string(k + 1) + ":" + fault.error;
                if (fault.nextFails != 0)
                    options.faultAt += "," + std::to_string(k + 2) + ":" + number(fault.nextFails);
                options.tracePath = node.root / "trace";
                const RunResult result = runRobot(node, options);
                ++faultyRuns;
                ++failedByOperation[call.operation];

                const Trace trace = readTrace(options.tracePath);
                ASSERT_GT(trace.calls.size(), k) << context;
                ASSERT_EQ(trace.calls[k].operation, call.operation)
                    << context << ": the run made other calls than the fault-free one";
                EXPECT_EQ(trace.leaks, std::vector<std::string>{}) << context;

                const int osError = fault.error == "short" ? 0 : std::stoi(fault.error);
                if (fault.nextFails != 0) {
                    // The run fails at the second call, which it names.
                    ASSERT_GT(trace.calls.size(), k + 1) << context;
                    ++failedByOperation[trace.calls[k + 1].operation];
                    expectRuntimeErrorNaming(result, trace.calls[k + 1],
                                             namedPath(trace.calls[k + 1]), fault.nextFails,
                                             context + ", then the next call");
                    ++endedWithError;
                } else if (fault.handled) {
                    EXPECT_EQ(result.exitCode, 0) << context << "\n" << result.output;
                    expectSameNode(stateOf(node), reference.after, context);
                    ++wentOn;
                } else if (result.exitCode == 0) {
                    // Not failed by rule, yet the run went on: it must have
                    // ended as the fault-free run did.
                    expectSameNode(stateOf(node), reference.after, context + " (went on)");
                    ++wentOn;
                } else {
                    expectRuntimeErrorNaming(result, call, namedPath(trace.calls[k]), osError,
                                             context);
                    ++endedWithError;
                }
                expectIntact(node, reference, true, Answers::OfTheReference, context);

                RunOptions clean;
                clean.tracePath = node.root / "clean-trace";
                const RunResult after = runRobot(node, clean);
                EXPECT_EQ(after.exitCode, 0) << context << ": the clean run\n" << after.output;
                EXPECT_EQ(readTrace(clean.tracePath).leaks, std::vector<std::string>{}) << context;
                const AnswerCount count =
                    expectConsistent(node, reference, context + ", then a clean run");
                lostAnswers += count.lost;
                answeredTwice += count.twice;
                if (::testing::Test::HasFatalFailure() || ::testing::Test::HasFailure())
                    return;
            }
        }
    }
    std::cout << "[ figures  ] " << GetParam().name << ": " << faultyRuns
              << " runs with one host call failing (" << endedWithError
              << " ended with a runtime error, " << wentOn
              << " went on by rule), each followed by a "
              << "clean run: " << lostAnswers << " answers lost, " << answeredTwice
              << " answered twice; calls failed:";
    for (const auto& [operation, count] : failedByOperation)
        std::cout << " " << operation << " " << count;
    std::cout << "\n";
}

std::string scenarioName(const ::testing::TestParamInfo<Scenario>& info) {
    std::string name;
    for (const char c : info.param.name)
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    return name;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, EveryHostCallFailedInTurn,
                         ::testing::ValuesIn(faultScenarios()), scenarioName);

} // namespace
