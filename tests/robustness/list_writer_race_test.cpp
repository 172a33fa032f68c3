// SPDX-License-Identifier: MIT
// Another program renaming changed copies over the list in a tight loop
// while whole runs change it: every copy it renames stays in the list, or is
// replaced by its own next copy, never by the robot's.

#include "scenarios.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>

namespace {

using namespace kwrobust;

// A plain list of links and one password change for each of them.
Scenario passwordChanges(int changes) {
    Scenario scenario;
    scenario.name = "password changes";
    scenario.list = "; links\r\n";
    for (int k = 0; k < changes; ++k) {
        const int node = 100 + k;
        scenario.list += "2:5020/" + std::to_string(node) + ".0          OLD\r\n";
        scenario.messages.push_back(
            request(std::to_string(10 + k) + ".msg", node, "OLD,NEW" + std::to_string(k)));
    }
    return scenario;
}

std::string copyMark(int copy) {
    return "; copy " + std::to_string(copy) + "\r\n";
}

// Reads the list, appends its mark line and renames the copy over the list,
// as an editor or sed -i does, a copy every half millisecond or so, until
// told to stop. Returns how many copies it renamed.
int renameCopiesUntil(const std::atomic<bool>& stop, const RobotNode& node, unsigned seed) {
    const std::string copyPath = node.mailerDir + "/writer.new";
    std::minstd_rand random(seed);
    std::uniform_int_distribution<int> pause(0, 1000);
    int copies = 0;
    while (!stop.load()) {
        const std::string bytes = kwtest::readFile(node.listPath) + copyMark(copies + 1);
        kwtest::writeFile(copyPath, bytes);
        if (std::rename(copyPath.c_str(), node.listPath.c_str()) != 0)
            break;
        ++copies;
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
    }
    return copies;
}

// The requests a run handled: those no longer in the netmail directory.
int requestsHandled(const RobotNode& node) {
    const NodeState state = stateOf(node);
    int handled = 0;
    for (const StoredFile& file : node.scenario.messages)
        handled += state.netmail.count(file.name) == 0 ? 1 : 0;
    return handled;
}

TEST(AnotherWriterOfTheList, NoCopyRenamedOverTheListWhileRunsChangeItIsLost) {
    constexpr int runs = 40;
    constexpr int changesPerRun = 20;
    const Scenario scenario = passwordChanges(changesPerRun);
    int copies = 0;
    int lost = 0;
    int changes = 0;
    std::map<int, int> exitCodes;
    for (int run = 0; run < runs; ++run) {
        RobotNode node(scenario, KEYWARDEN_PRODUCT_BINARY);
        std::atomic<bool> stop{false};
        int renamed = 0;
        std::thread writer(
            [&] { renamed = renameCopiesUntil(stop, node, static_cast<unsigned>(run)); });
        RunOptions options;
        options.fixedClock = false;
        const RunResult result = runRobot(node, options);
        stop.store(true);
        writer.join();
        ++exitCodes[result.exitCode];
        // A run that met a new copy at every try ends with 5, as ever.
        EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 5) << result.output;
        const std::string list = kwtest::readFile(node.listPath);
        for (int copy = 1; copy <= renamed; ++copy)
            if (list.find(copyMark(copy)) == std::string::npos)
                ++lost;
        copies += renamed;
        changes += requestsHandled(node);
    }
    std::string exits;
    for (const auto& [code, count] : exitCodes)
        exits += " " + std::to_string(code) + "x" + std::to_string(count);
    std::cout << "another writer: " << copies << " copies renamed over the list in " << runs
              << " runs of " << changesPerRun << " changes, " << lost << " lost; " << changes
              << " changes made; exit codes:" << exits << "\n";
    EXPECT_GT(copies, 0);
    EXPECT_GT(changes, 0) << "no run changed the list: the race was not run";
    EXPECT_EQ(lost, 0);
}

} // namespace
