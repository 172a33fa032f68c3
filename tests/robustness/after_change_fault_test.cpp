// SPDX-License-Identifier: MIT
// AFTER_CHANGE under failures: the robot linked with the faulty host, every
// host call of a run made to fail in turn. A list that changed is never left
// without either the marker or a command that ended with 0.
#include "robot_node.h"
#include "support/command_run.h"
#include "support/fts_message.h"
#include "support/host_faults.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

const std::string startList = "2:5020/1.0 OLD\r\n";

// A node with one password change waiting, run by the faulty robot.
struct FaultNode {
    kwtest::ScratchDir root;
    std::string robotDir = root / "robot";
    std::string netmailDir = root / "netmail";
    std::string listPath = root / "mailer.lst";
    std::string marker = root / ".keywarden-reload-due";
    std::string trace = root / "ran";
    std::string program = robotDir + "/keywarden";

    FaultNode() {
        kwtest::makeDirectory(robotDir);
        kwtest::makeDirectory(netmailDir);
        std::filesystem::create_symlink(KEYWARDEN_FAULTY_BINARY, program);
        kwtest::writeFile(listPath, startList);
        kwtest::writeFile(robotDir + "/ok.txt", "Changed.\r\n");
        kwtest::writeFile(robotDir + "/keyswap.cfg", "NETMAIL=" + netmailDir +
                                                         "\r\nLOG=" + robotDir +
                                                         "/keywarden.log\r\nPASSWORD=" + listPath +
                                                         "\r\nCFG_TYPE=MAIL\r\n"
                                                         "ROBOT_ADDRESS=2,2:5020/9\r\n"
                                                         "OK_ANSWER=ok.txt\r\n"
                                                         "AFTER_CHANGE=echo ran >> " +
                                                         trace + "\r\n");
        kwtest::RequestFields fields;
        fields.subject = "OLD,NEW";
        kwtest::writeFile(netmailDir + "/1.msg", kwtest::requestMessage(fields));
    }
    kwtest::CommandResult run(const std::string& faultAt, const std::string& tracePath = "") const {
        kwtest::CommandSetup setup;
        setup.workingDirectory = root.path;
        if (!faultAt.empty())
            setup.env.push_back({std::string(kwtest::faultAtVariable), faultAt});
        if (!tracePath.empty())
            setup.env.push_back({std::string(kwtest::faultTraceVariable), tracePath});
        return kwtest::runCommand({program}, setup);
    }
    bool listChanged() const { return kwtest::readFile(listPath) != startList; }
    int commandRuns() const {
        if (!kwtest::exists(trace))
            return 0;
        const std::string ran = kwtest::readFile(trace);
        return static_cast<int>(ran.size() / 4);
    }
};

std::size_t callNumberOf(const kwrobust::Trace& trace, const std::string& operation) {
    for (std::size_t k = 0; k < trace.calls.size(); ++k)
        if (trace.calls[k].operation == operation)
            return k + 1;
    return 0;
}

} // namespace

TEST(AfterChangeFaults, ACommandThatCannotBeStartedEndsTheRunWith1AndStaysDue) {
    const kwtest::ScratchDir traces;
    std::size_t spawnCall = 0;
    {
        FaultNode probe;
        ASSERT_EQ(probe.run("", traces / "trace").exitCode, 0);
        spawnCall = callNumberOf(kwrobust::readTrace(traces / "trace"), "posix_spawn");
        ASSERT_NE(spawnCall, 0u);
    }
    FaultNode node;
    const auto result = node.run(std::to_string(spawnCall) + ":11");
    EXPECT_EQ(result.exitCode, 1);
    const auto lines = kwtest::outputLines(result.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], " " + kwtest::block + " Running AFTER_CHANGE");
    EXPECT_EQ(lines[lines.size() - 2], " " + kwtest::block + " AFTER_CHANGE could not be started");
    EXPECT_TRUE(node.listChanged());
    EXPECT_TRUE(kwtest::exists(node.marker));
    EXPECT_EQ(node.commandRuns(), 0);
    // The next run, without the fault, catches up.
    EXPECT_EQ(node.run("").exitCode, 0);
    EXPECT_EQ(node.commandRuns(), 1);
    EXPECT_FALSE(kwtest::exists(node.marker));
}

TEST(AfterChangeFaults, AfterAnyFailedCallAChangedListIsStillDueOrItsReadersWereTold) {
    const kwtest::ScratchDir traces;
    std::size_t callCount = 0;
    {
        FaultNode probe;
        ASSERT_EQ(probe.run("", traces / "trace").exitCode, 0);
        callCount = kwrobust::readTrace(traces / "trace").calls.size();
        ASSERT_EQ(probe.commandRuns(), 1);
    }
    for (std::size_t call = 1; call <= callCount; ++call) {
        SCOPED_TRACE("failed call " + std::to_string(call));
        FaultNode node;
        const auto failed = node.run(std::to_string(call) + ":5");
        // The command here always ends with 0.
        const bool told = node.commandRuns() == 1;
        if (node.listChanged()) {
            EXPECT_TRUE(kwtest::exists(node.marker) || told) << failed.out;
        }
        // A clean rerun leaves the change made and its readers told once
        // since the last change (a command may run again when the failure
        // hit after it ended but before the marker went).
        ASSERT_EQ(node.run("").exitCode, 0);
        EXPECT_TRUE(node.listChanged());
        EXPECT_FALSE(kwtest::exists(node.marker));
        EXPECT_GE(node.commandRuns(), 1);
    }
}
