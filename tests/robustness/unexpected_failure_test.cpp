// SPDX-License-Identifier: MIT
// A run that ends through something other than a failed file operation
// still ends with a "Runtime error" line, in the log too, and its number.

#include "scenarios.h"
#include "support/log_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kwrobust;

// The number of the first host call on the netmail directory once the log
// is open (the locks come before it).
std::size_t firstNetmailCall(const RobotNode& node) {
    RunOptions options;
    options.tracePath = node.root / "trace";
    const RunResult result = runRobot(node, options);
    EXPECT_EQ(result.exitCode, 0);
    const Trace trace = readTrace(options.tracePath);
    bool logOpen = false;
    for (std::size_t k = 0; k < trace.calls.size(); ++k) {
        logOpen = logOpen || trace.calls[k].path == node.logPath;
        if (logOpen && trace.calls[k].path.find(node.netmailDir) != std::string::npos)
            return k + 1;
    }
    ADD_FAILURE() << "no call on the netmail directory";
    return 0;
}

} // namespace

TEST(UnexpectedFailure, EndsTheRunWithARuntimeErrorLineOnTheConsoleAndInTheLog) {
    struct Case {
        std::string name;
        std::string fault;
        int exitCode;
        std::string errorStart;
    };
    const Case cases[] = {
        {"an exception the robot does not know of", "throw", 217,
         "Runtime error 217 at unexpected failure: injected at host call "},
        {"memory exhausted", "nomem", 203, "Runtime error 203 at memory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t call = firstNetmailCall(RobotNode(busyNode(1), KEYWARDEN_FAULTY_BINARY));
        ASSERT_GT(call, 0u);
        RobotNode node(busyNode(1), KEYWARDEN_FAULTY_BINARY);
        RunOptions options;
        options.faultAt = std::to_string(call) + ":" + c.fault;
        const RunResult result = runRobot(node, options);
        EXPECT_EQ(result.exitCode, c.exitCode);
        const auto lines = kwtest::outputLines(result.output);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind(c.errorStart, 0), 0u) << lines.back();
        const auto texts =
            kwtest::loggedTexts(kwtest::lastRunLines(kwtest::readFile(node.logPath)));
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), " " + kwtest::block + " " + lines.back());
    }
}
