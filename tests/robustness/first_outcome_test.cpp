// SPDX-License-Identifier: MIT
// A run killed between its change of the list and the answer's publication,
// and the run after it: the answer that goes out is the one the first run
// staged, and with AFTER_CHANGE none goes out before the command ended with 0.
#include "robot_node.h"
#include "support/command_run.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kwrobust;

// The answers (not the requests) of the netmail directory, and the staged ones.
struct Answers {
    std::vector<std::string> published; // bytes
    std::vector<std::string> staged;
};

Answers answersIn(const RobotNode& node) {
    Answers answers;
    for (const auto& [name, bytes] : stateOf(node).netmail) {
        if (name.starts_with(".keywarden-answer-"))
            answers.staged.push_back(bytes);
        else if (name != "10.msg")
            answers.published.push_back(bytes);
    }
    return answers;
}

} // namespace

TEST(FirstOutcome, TheRunAfterAKillPublishesTheAnswerTheKilledRunStaged) {
    struct Case {
        std::string name;
        std::string subject;
        bool listed; // else a new node (ADD_NEW on)
        bool afterChange;
        std::string killAfter; // "LIST": the list's replacement
        std::string outcome;
    };
    const std::vector<Case> cases = {
        // Judged again, the request finds its node added with the password it
        // asked for, and as "ANY,NEW" also reads as a change already made.
        {"new node killed after the list change", "ANY,NEW", false, false, "LIST", "newaddr"},
        {"new node, reload, killed after the list change", "ANY,NEW", false, true, "LIST",
         "newaddr"},
        {"change killed after the list change", "OLD,NEW", true, false, "LIST", "ok"},
        {"change, reload, killed after the list change", "OLD,NEW", true, true, "LIST", "ok"},
        {"change, reload, killed after the deletion", "OLD,NEW", true, true, "unlink:10.msg$:1",
         "ok"},
        {"new node, reload, killed after the deletion", "ANY,NEW", false, true, "unlink:10.msg$:1",
         "newaddr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario scenario;
        scenario.list = c.listed ? "2:5020/7.0 OLD\r\n" : "2:5020/1.0 OTHER\r\n";
        scenario.addNew = !c.listed;
        scenario.messages = {request("10.msg", 7, c.subject)};
        RobotNode node(scenario, KEYWARDEN_FAULTY_BINARY);
        // The command notes each run of it and the netmail directory then.
        const std::string trace = node.root / "reloads";
        if (c.afterChange)
            kwtest::writeFile(node.robotDir + "/keyswap.cfg",
                              kwtest::readFile(node.robotDir + "/keyswap.cfg") +
                                  "AFTER_CHANGE=echo run >> " + trace + "; ls -a " +
                                  node.netmailDir + " >> " + trace + "\r\n");

        RunOptions killed;
        killed.killAfter = c.killAfter == "LIST"
                               ? "renameat2:" + node.listPath.substr(node.root.path.size()) + "$:1"
                               : c.killAfter;
        const bool terminated = c.killAfter.ends_with(":15");
        ASSERT_EQ(runRobot(node, killed).exitCode, 128 + (terminated ? 15 : 9));
        const Answers left = answersIn(node);
        ASSERT_EQ(left.staged.size(), 1u);
        // Nobody is told anything before the readers of the list were.
        EXPECT_TRUE(left.published.empty());
        EXPECT_NE(kwtest::readFile(node.listPath).find("2:5020/7.0"), std::string::npos);

        const RunResult rerun = runRobot(node, RunOptions{});
        EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
        const Answers after = answersIn(node);
        ASSERT_EQ(after.published.size(), 1u) << rerun.output;
        EXPECT_TRUE(after.staged.empty());
        EXPECT_EQ(after.published[0], left.staged[0]) << "the first run's answer, byte for byte";
        const auto kind = completeAnswer(after.published[0]);
        ASSERT_TRUE(kind.has_value());
        EXPECT_EQ(kind->outcome, c.outcome);
        EXPECT_EQ(stateOf(node).netmail.count("10.msg"), 0u);
        if (c.afterChange) {
            // The command ran once, at the start of the rerun, when no answer
            // was out yet.
            const std::vector<std::string> seen = kwtest::outputLines(kwtest::readFile(trace));
            ASSERT_FALSE(seen.empty());
            EXPECT_EQ(seen[0], "run");
            for (std::size_t k = 1; k < seen.size(); ++k) {
                EXPECT_NE(seen[k], "run");
                EXPECT_TRUE(!seen[k].ends_with(".msg") || seen[k] == "10.msg") << seen[k];
            }
        }
    }
}
