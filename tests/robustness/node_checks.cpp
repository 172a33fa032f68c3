// SPDX-License-Identifier: MIT
#include "node_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace kwrobust {

namespace {

// Name and bytes must both match, so an original's content stored under another name does not pass
// as untouched.
bool isOriginal(const RobotNode& node, const std::string& name, const std::string& bytes) {
    for (const StoredFile& file : node.scenario.messages)
        if (file.name == name && kwtest::requestMessage(file.fields) == bytes)
            return true;
    return false;
}

// Unlike isOriginal this ignores the name, so a request left over under another name is found too.
// Messages not meant for the robot do not count.
bool holdsARequest(const RobotNode& node, const std::string& bytes) {
    for (const StoredFile& file : node.scenario.messages)
        if (file.toRobot && kwtest::requestMessage(file.fields) == bytes)
            return true;
    return false;
}

// A new node asked for as "OLD,NEW" and added by a run that stopped before
// deleting the request: judged again, the list holds the sender with NEW,
// which is what a carried-out change looks like too; the answer tells the
// change (the password is the one asked for either way).
bool isAddedNodeJudgedAsChange(const RobotNode& node, const std::string& sender,
                               const std::string& outcome) {
    if (outcome != "ok")
        return false;
    // The first request from this sender decides: a subject such as "OLD,NEW" allows the different
    // outcome, one without a comma does not.
    for (const StoredFile& file : node.scenario.messages)
        if (file.toRobot && file.fields.fromName == sender)
            return file.fields.subject.find(',') != std::string::npos;
    return false;
}

} // namespace

// Makes the yardstick for interrupted runs: one undisturbed run on a node of its own, traced, with
// the state taken before and after. Its failed checks are EXPECTs, so a Reference comes back even
// then.
Reference referenceRun(const Scenario& scenario, const std::string& executable) {
    Reference reference;
    RobotNode node(scenario, executable);
    reference.root = node.root.path;
    reference.before = stateOf(node);
    const std::string keep = node.root / "keep";
    kwtest::makeDirectory(keep);
    RunOptions options;
    options.tracePath = node.root / "trace";
    options.keepDir = keep;
    const RunResult result = runRobot(node, options);
    EXPECT_EQ(result.exitCode, 0) << scenario.name << "\n" << result.output;
    reference.after = stateOf(node);
    reference.trace = readTrace(options.tracePath);
    EXPECT_TRUE(reference.trace.leaks.empty()) << scenario.name;

    // The untouched list is a valid state too, since a run may be stopped before its first change.
    // With two changes this ends up with three entries, in the order they were made.
    reference.listStates.push_back(scenario.list);
    const std::string listTarget = " -> " + node.listPath;
    for (std::size_t k = 0; k < reference.trace.calls.size(); ++k) {
        const TracedCall& call = reference.trace.calls[k];
        // Kept files are numbered by traced call from 1, so calls[0] belongs to keep/1.
        const std::string copy = keep + "/" + std::to_string(k + 1);
        // The new list takes the list's name by a swap, or by a rename where
        // the file system cannot swap.
        if ((call.operation == "renameat2" || call.operation == "rename") &&
            call.path.ends_with(listTarget))
            reference.listStates.push_back(kwtest::readFile(copy));
        // The list's own swap is a renameat2 as well and gets here; completeAnswer filters out
        // copies that are not answers.
        if (call.operation == "renameat2" && kwtest::exists(copy)) {
            const std::string answer = kwtest::readFile(copy);
            if (const auto kind = completeAnswer(answer)) {
                // Stored without the serial, so expectIntact has to strip it as well before it
                // looks an answer up.
                reference.answers.insert(withoutSerial(answer));
                // Keyed by addressee: a second answer to the same name would overwrite the first,
                // so a scenario needs a different sender for each request.
                reference.outcomes[kind->toName] = kind->outcome;
            }
        }
    }
    // Catches a list change that the trace missed, which would leave listStates incomplete.
    EXPECT_EQ(reference.after.list, reference.listStates.back()) << scenario.name;
    return reference;
}

// Holds for a node at any moment, even in the middle of the work. With answers other than
// AnyComplete, an answer must also match one of the reference run's. A failed ASSERT leaves only
// this function, and the caller goes on.
void expectIntact(const RobotNode& node, const Reference& reference, bool noTemporaries,
                  Answers answers, const std::string& context) {
    SCOPED_TRACE(context);
    const NodeState state = stateOf(node);
    // 2. The list: old bytes or complete new ones, its owner, group and bits.
    ASSERT_TRUE(state.list.has_value()) << "the list is gone";
    EXPECT_NE(std::find(reference.listStates.begin(), reference.listStates.end(), *state.list),
              reference.listStates.end())
        << "the list holds bytes no complete change gave:\n"
        << *state.list;
    EXPECT_EQ(state.owner, reference.before.owner);
    EXPECT_EQ(state.group, reference.before.group);
    EXPECT_EQ(state.mode, reference.before.mode) << std::oct << state.mode;
    // 3. Every stored message an untouched original or a complete answer.
    for (const auto& [name, bytes] : state.netmail) {
        // Staged files may be half written at a kill, so they are not judged as messages; the
        // noTemporaries block deals with them.
        if (name.rfind(".keywarden-", 0) == 0)
            continue;
        if (isOriginal(node, name, bytes))
            continue;
        EXPECT_TRUE(
            completeAnswer(bytes).has_value() &&
            (answers == Answers::AnyComplete || reference.answers.count(withoutSerial(bytes)) == 1))
            << name << " is neither an original nor a complete answer (" << bytes.size()
            << " bytes)";
    }
    // A staged answer whose request is already deleted is exempt, because it is the only trace of
    // that request and a later run publishes it.
    if (noTemporaries) {
        std::vector<std::string> netmailNames;
        for (const auto& entry : state.netmail)
            if (!isPendingAnswer(state, entry.first))
                netmailNames.push_back(entry.first);
        // A failed run may end before it removed the leftovers of a killed
        // one; a complete run never leaves them (expectConsistent).
        EXPECT_EQ(temporaryFiles(netmailNames, false), std::vector<std::string>{});
        EXPECT_EQ(temporaryFiles(state.mailerFiles, false), std::vector<std::string>{});
    }
    const auto withoutTemporaries = [](const std::vector<std::string>& names) {
        std::vector<std::string> kept;
        for (const std::string& name : names)
            if (name.rfind(".keywarden-", 0) != 0)
                kept.push_back(name);
        return kept;
    };
    // With temporaries removed from both sides, a lost file shows up here as well as an extra one.
    EXPECT_EQ(withoutTemporaries(state.mailerFiles),
              withoutTemporaries(reference.before.mailerFiles));
    // 4. The log holds everything it held before.
    if (reference.before.log) {
        ASSERT_TRUE(state.log.has_value()) << "the log is gone";
        // Only the old part is compared, so appended lines are fine. If the log got shorter,
        // substr returns what is there and the comparison fails.
        EXPECT_EQ(state.log->substr(0, reference.before.log->size()), *reference.before.log)
            << "the log lost lines";
    }
}

// True for a complete staged answer whose request is gone. The name is the stem, 16 characters, a
// dash, the request's file name and the extension. The name must be a key of state.netmail, or
// at() may throw.
bool isPendingAnswer(const NodeState& state, const std::string& name) {
    const std::string stem = ".keywarden-answer-";
    const std::string extension = ".tmp";
    // The length test comes before the index and also rejects an empty request name. The stem has
    // 18 characters, so the dash is at index 34 and the request starts at 35; for "10.msg" the
    // whole name has 45 characters, and 45 - 18 - 17 - 4 leaves its 6.
    if (!name.starts_with(stem) || !name.ends_with(extension) ||
        name.size() <= stem.size() + 17 + extension.size() || name[stem.size() + 16] != '-')
        return false;
    const std::string request =
        name.substr(stem.size() + 17, name.size() - stem.size() - 17 - extension.size());
    return state.netmail.count(request) == 0 && completeAnswer(state.netmail.at(name));
}

// The stricter check, for a node whose last run ended normally: on top of expectIntact, the final
// list and tally must equal the reference's and each request must have exactly one answer. The
// counts returned let callers sum up over many runs.
AnswerCount expectConsistent(const RobotNode& node, const Reference& reference,
                             const std::string& context) {
    SCOPED_TRACE(context);
    // AnyComplete, because the outcomes are compared below, where an added node may also be
    // answered with "ok".
    expectIntact(node, reference, true, Answers::AnyComplete, context);
    const NodeState state = stateOf(node);
    std::vector<std::string> netmailNames;
    for (const auto& entry : state.netmail)
        netmailNames.push_back(entry.first);
    // Pending answers are not exempt here: a complete run must have published them.
    EXPECT_EQ(temporaryFiles(netmailNames), std::vector<std::string>{});
    EXPECT_EQ(temporaryFiles(state.mailerFiles), std::vector<std::string>{});
    EXPECT_EQ(state.list, reference.after.list) << "the list differs from the complete run's";
    // A bad password is counted once, however often its run was interrupted.
    EXPECT_EQ(state.tally, reference.after.tally) << "the tally differs from the complete run's";
    std::map<std::string, int> answersTo;
    for (const auto& [name, bytes] : state.netmail) {
        EXPECT_FALSE(holdsARequest(node, bytes)) << name << " is a request left unhandled";
        if (const auto kind = completeAnswer(bytes)) {
            ++answersTo[kind->toName];
            // An answer to a name the reference run never answered makes at() throw, which ends
            // the check.
            EXPECT_TRUE(kind->outcome == reference.outcomes.at(kind->toName) ||
                        (reference.outcomes.at(kind->toName) == "newaddr" &&
                         isAddedNodeJudgedAsChange(node, kind->toName, kind->outcome)))
                << name << ": " << kind->outcome << ", but the complete run gave "
                << reference.outcomes.at(kind->toName);
        }
    }
    AnswerCount count;
    for (const StoredFile& file : node.scenario.messages) {
        if (!file.toRobot)
            continue;
        // A sender without an answer gets 0 from operator[] and counts as lost; three answers to
        // one sender add just one to twice.
        const int answers = answersTo[file.fields.fromName];
        EXPECT_EQ(answers, 1) << file.fields.fromName << " got " << answers << " answers";
        if (answers == 0)
            ++count.lost;
        else if (answers > 1)
            ++count.twice;
    }
    return count;
}

} // namespace kwrobust
