// SPDX-License-Identifier: MIT
#include "scenarios.h"

#include <string>

namespace kwrobust {

namespace {

// Nodes 1 and 2 are listed; 3, 4 and 5 are not. The requests below count on that, so a change here
// can turn one outcome into another.
const std::string plainList = "; links of 2:5020/9\r\n"
                              "2:5020/1.0           OLD1\r\n"
                              "2:5020/2.0           OLD2\r\n";

// The same two links and passwords as in plainList, so the same requests fit both layouts. The
// lines around the block are there to be kept, and they end in LF, not CRLF.
const std::string blockList = "# binkd configuration\n"
                              "address 2:5020/9@fidonet\n"
                              "Define Security\n"
                              " Password 2:5020/1.0 OLD1\n"
                              " Password 2:5020/2.0 OLD2\n"
                              "End\n"
                              "node 2:5020/1 -md 127.0.0.1\n";

// Behind a 0x1A: not read, but kept byte for byte by every change. Longer
// than 128 bytes, so that no append rule cuts it.
const std::string tail = "\x1A"
                         "2:5020/77.0          HIDDEN\r\n" +
                         std::string(140, 'z') + "\r\n";

// A setgid, group-executable list: a change of owner clears the setgid bit,
// so the bits must be set after the owner.
constexpr mode_t setgidMode = 02750;

// OLD1 is what both lists hold for node 1, so this change is accepted.
StoredFile change() {
    return request("5.msg", 1, "OLD1,NEW1");
}
// Node 2 is listed with OLD2, so WRONG does not match.
StoredFile badPassword() {
    return request("6.msg", 2, "WRONG,NEW2");
}
StoredFile help() {
    return request("7.msg", 3, "%HELP");
}
// Node 4 is in neither list, so addNew decides: refused without it, added with it.
StoredFile unlisted() {
    return request("8.msg", 4, "X,NEW4");
}
// Unlisted, with a password the list cannot hold: refused even with ADD_NEW.
StoredFile unlistedUnholdable() {
    return request("9.msg", 5, "X,TWO WORDS");
}

// Fields not set here, such as leftovers and lockWait, keep the defaults of Scenario; callers set
// them afterwards.
Scenario make(const std::string& name, Layout layout, const std::string& list, bool addNew,
              bool existingLog, std::vector<StoredFile> messages, mode_t mode = 0640) {
    Scenario scenario;
    scenario.name = name;
    scenario.layout = layout;
    scenario.list = list;
    scenario.addNew = addNew;
    scenario.existingLog = existingLog;
    scenario.messages = std::move(messages);
    scenario.listMode = mode;
    return scenario;
}

} // namespace

std::vector<Scenario> faultScenarios() {
    const Layout plain = Layout::Plain;
    const Layout block = Layout::Block;
    std::vector<Scenario> scenarios = {
        make("help, Plain, new log", plain, plainList, false, false,
             {otherMessage("4.msg"), help()}),
        make("unlisted refused, Plain, existing log", plain, plainList, false, true, {unlisted()}),
        make("new node, Plain, new log", plain, plainList, true, false, {unlisted()}),
        make("new node, Block, existing log", block, blockList, true, true, {unlisted()},
             setgidMode),
        make("bad password, Block, new log", block, blockList, false, false, {badPassword()}),
        make("password change, Plain, existing log", plain, plainList, false, true,
             {otherMessage("4.msg"), change()}),
        make("password change, Block, new log", block, blockList, false, false, {change()},
             setgidMode),
        make("five outcomes in one run, Plain, existing log", plain, plainList, true, true,
             {change(), badPassword(), help(), unlisted(), unlistedUnholdable(),
              otherMessage("4.msg")}),
        make("0x1A tail kept, Plain change and new node", plain, plainList + tail, true, true,
             {change(), unlisted()}),
        make("0x1A tail kept, Block change", block, blockList + tail, false, false, {change()}),
        make("leftovers of a killed run removed, Block change", block, blockList, false, true,
             {change()}),
    };
    // Marks the last entry of the list above; a scenario added behind it would take the flag
    // instead.
    scenarios.back().leftovers = true;
    return scenarios;
}

// Request k comes from node 100 + k in file 10 + k. For example, busyNode(4) gives 10.msg to
// 13.msg from nodes 100 to 103, with 100 and 101 in the list, and 4.msg besides.
Scenario busyNode(int requests) {
    std::string list = "; links\r\n";
    std::vector<StoredFile> messages;
    for (int k = 0; k < requests; ++k) {
        const int node = 100 + k;
        const std::string name = std::to_string(10 + k) + ".msg";
        // In turn: a change, a bad password, a help request, a new node.
        switch (k % 4) {
        case 0:
            // The listed password is the one the request gives, so the change succeeds: k = 4
            // turns node 104 from OLD to NEW4.
            list += "2:5020/" + std::to_string(node) + ".0          OLD\r\n";
            messages.push_back(request(name, node, "OLD,NEW" + std::to_string(k)));
            break;
        case 1:
            list += "2:5020/" + std::to_string(node) + ".0          OLD\r\n";
            messages.push_back(request(name, node, "WRONG,NEW" + std::to_string(k)));
            break;
        case 2:
            messages.push_back(request(name, node, "%HELP"));
            break;
        default:
            // No list line is added for this node; together with addNew below, that makes it a new
            // one.
            messages.push_back(request(name, node, "X,NEW" + std::to_string(k)));
            break;
        }
    }
    // Goes last, so that the password change of k = 0 stays the first message; a test drops it by
    // erasing the first element. Its number is below 10 and cannot clash with a request's.
    messages.push_back(otherMessage("4.msg"));
    // Adding nodes and an existing log are both on; a caller that needs otherwise changes the
    // returned copy.
    return make("busy node", Layout::Plain, list, true, true, messages);
}

} // namespace kwrobust
