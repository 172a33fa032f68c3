// SPDX-License-Identifier: MIT
#include "round_trip_checks.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kwit {

std::string plainEntry(const FtnAddress& address, const std::string& password) {
    std::string line = address.text();
    // Pads as well as cuts: an address of 10 characters gets 11 spaces, one longer than 21 would
    // lose its end.
    line.resize(21, ' ');
    return line + password + "\n";
}

std::vector<std::string> listLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\n', start);
        // A last line without LF is kept as it is: "a\nb" gives "a\n" and "b". Empty input gives
        // no lines.
        const std::size_t next = end == std::string::npos ? bytes.size() : end + 1;
        lines.push_back(bytes.substr(start, next - start));
        start = next;
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += "\n  " + line;
    return text;
}

void expectAnswers(const std::string& directory, const std::vector<ExpectedAnswer>& expected,
                   const FtnAddress& robot) {
    const auto messages = readMessageArea(directory);
    // Catches messages to unexpected recipients, which the loop below does not look at.
    EXPECT_EQ(messages.size(), expected.size()) << "messages in " << directory;
    // Answers are told apart by recipient name, so two expected answers with the same name would
    // each find two messages and fail.
    for (const auto& answer : expected) {
        std::vector<const StoredMessage*> matching;
        for (const auto& message : messages)
            if (message.toName == answer.toName)
                matching.push_back(&message);
        if (matching.size() != 1) {
            ADD_FAILURE() << matching.size() << " answers to " << answer.toName << " in "
                          << directory;
            continue;
        }
        const auto problems = answerMismatches(*matching[0], answer, robot);
        EXPECT_TRUE(problems.empty()) << "answer to " << answer.toName << ":" << joined(problems);
    }
    std::vector<std::string> ids;
    // A missing MSGID counts as an empty one, so two messages without it are reported as sharing
    // it.
    for (const auto& message : messages)
        ids.push_back(message.kludge("MSGID: ").value_or(""));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end())
        << "answers share a MSGID:" << joined(ids);
}

void expectNoComplaints(const std::vector<const CrashmailNode*>& nodes) {
    std::vector<std::string> complaints;
    for (const CrashmailNode* node : nodes) {
        const auto found = node->complaints();
        complaints.insert(complaints.end(), found.begin(), found.end());
    }
    EXPECT_TRUE(complaints.empty()) << "crashmail complained:" << joined(complaints);
}

} // namespace kwit
