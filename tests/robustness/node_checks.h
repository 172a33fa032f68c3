// SPDX-License-Identifier: MIT
#pragma once

#include "robot_node.h"

#include <set>
#include <string>
#include <vector>

namespace kwrobust {

// What a complete, fault-free run of a scenario shows, to judge other runs by.
struct Reference {
    std::string root; // the reference node's root, in the paths of its trace
    NodeState before;
    NodeState after;
    Trace trace;
    std::vector<std::string> listStates; // the list before and after each change
    std::set<std::string> answers;       // every answer, serial blanked out
    // Per sender name: the outcome its answer tells.
    std::map<std::string, std::string> outcomes;
};

// Runs the scenario once, fault-free, with the faulty host's trace and copies.
Reference referenceRun(const Scenario& scenario, const std::string& executable);

// Invariants 2 to 4 after any run (a failed, killed or complete one): the
// list holds one of the reference's states with its owner, group and bits;
// every stored message is an untouched original or a complete answer of the
// reference (after a later run: any complete answer, since a request
// handled again may get another outcome); the log holds everything it held
// before. With noTemporaries, no temporary file of the robot may be left
// either. Failures are reported with the context given.
enum class Answers { OfTheReference, AnyComplete };
void expectIntact(const RobotNode& node, const Reference& reference, bool noTemporaries,
                  Answers answers, const std::string& context);

// An answer a failed or killed run staged after it deleted the request: the
// next run publishes it. Its name tells the request, which is gone.
bool isPendingAnswer(const NodeState& state, const std::string& name);

// Invariant 5 after a clean run that followed: the list is the reference's
// final list; no request is left; no temporary file; every request of the
// scenario answered exactly once, with the outcome the reference gave it.
// Returns how many were not answered and
// how many more than once (both must be 0).
struct AnswerCount {
    int lost = 0;
    int twice = 0;
};
AnswerCount expectConsistent(const RobotNode& node, const Reference& reference,
                             const std::string& context);

} // namespace kwrobust
