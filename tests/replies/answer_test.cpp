// SPDX-License-Identifier: MIT
#include "replies/answer.h"

#include <gtest/gtest.h>

// The sender's zone is the text before its colon. A sender whose zone no entry has gets the last
// entry.
TEST(AnswerAka, FirstEntryOfTheSendersZoneElseTheLast) {
    kw::RobotAkaTable table;
    // Zone 2 stands twice with different nodes, which tells its first entry from its second, and
    // zone 3 comes last to mark the fallback.
    table.entries = {
        {"2", "2:5020/9.0"}, {"1", "1:100/5.0"}, {"2", "2:5020/10.0"}, {"3", "3:1/1.0"}};
    struct Case {
        const char* sender;
        const char* answerAka;
    };
    // "21:1/1.0" must match neither zone 2 nor zone 1, so zones are compared whole. An empty zone,
    // or a sender without a colon, gets the last entry.
    const Case cases[] = {
        {"2:5020/1.0", "2:5020/9.0"}, {"1:1/1.0", "1:100/5.0"}, {"21:1/1.0", "3:1/1.0"},
        {":5020/1.0", "3:1/1.0"},     {"2", "3:1/1.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kw::chooseAnswerAka(table, c.sender).str(), c.answerAka) << c.sender;
    kw::RobotAkaTable emptyZones;
    // An empty zone in the table does match a sender's empty zone: the first entry wins here, not
    // the last.
    emptyZones.entries = {{"", "2:5020/9.0"}, {"", "2:5020/10.0"}};
    EXPECT_EQ(kw::chooseAnswerAka(emptyZones, ":5020/1.0").str(), "2:5020/9.0");
}
