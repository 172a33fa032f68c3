// SPDX-License-Identifier: MIT
#include "answer_fixtures.h"
#include "msgstore/answer_recovery.h"
#include "msgstore/current_message.h"
#include "msgstore/message_numbering.h"
#include "msgstore/stored_message_reader.h"
#include "platform/runtime_failure.h"
#include "platform/temporary_files.h"
#include "support/host_faults.h"
#include "support/scratch_dir.h"
#include "text/sha256.h"
#include "text/text_helpers.h"

#include <gtest/gtest.h>

#include <map>

#include <algorithm>
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace kwtest;

TEST(SettleStagedAnswers, LeavesAloneWhatNoRunOfItsOwnCouldUse) {
    ScratchDir dir;
    const std::string answer = completeAnswerBytes("Hello");
    writeFile(dir / "5.msg", "request five");
    const std::vector<std::string> planted = {
        stagedNameOf("request five", "5.msg"), // a FIFO
        stagedNameOf("x", ".."),               // no request has that name
        ".keywarden-answer-probe.tmp",         // a directory
    };
    ASSERT_EQ(0, ::mkfifo((dir / planted[0]).c_str(), 0600));
    writeFile(dir / planted[1], answer);
    makeDirectory(dir / planted[2]);
    kw::MessageNumbering numbering;
    kw::startNumbering(numbering, kw::listMessageFiles(dir.path));
    std::vector<std::string> leftAlone;
    EXPECT_TRUE(
        kw::settleStagedAnswers(dir.path, kw::listMessageFiles(dir.path), numbering, leftAlone)
            .published.empty());
    std::sort(leftAlone.begin(), leftAlone.end());
    std::vector<std::string> expected;
    for (const std::string& name : planted)
        expected.push_back(dir / name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(leftAlone, expected);
    EXPECT_EQ(fileNames(dir.path).size(), 4u);
}

TEST(SettleStagedAnswers, PublishesWhatLostItsRequestAndRemovesTheRest) {
    ScratchDir dir;
    const std::string answer = completeAnswerBytes("Hello");
    writeFile(dir / "5.msg", "request five");
    writeFile(dir / "6.msg", "another message now");
    // Its request is still there, same bytes: kept until it is judged again.
    writeFile(dir / stagedNameOf("request five", "5.msg"), answer);
    // The same, incomplete: removed.
    writeFile(dir / "7.msg", "request seven");
    writeFile(dir / stagedNameOf("request seven", "7.msg"), answer.substr(0, 200));
    // Its request is gone: published.
    writeFile(dir / stagedNameOf("request four", "4.msg"), answer);
    // Its request's name holds other bytes: published.
    writeFile(dir / stagedNameOf("request six", "6.msg"), answer);
    // Incomplete, request gone: removed.
    writeFile(dir / stagedNameOf("request three", "3.msg"), answer.substr(0, answer.size() - 1));
    // Published by a link whose temporary name was not yet dropped.
    writeFile(dir / "9.msg", answer);
    ASSERT_EQ(0, ::link((dir / "9.msg").c_str(), (dir / stagedNameOf("r2", "2.msg")).c_str()));
    // Other temporary answer files of the robot, probes of any run included:
    // removed.
    for (const char* name : {".keywarden-answer-0123abcd.tmp", ".keywarden-answer-probe.tmp",
                             ".keywarden-answer-probe-0123abcd.tmp"})
        writeFile(dir / name, answer);
    // Not the robot's, or not a file: kept.
    const std::vector<std::string> kept = {"keyswap.tmp", ".keywarden-list-0123abcd.tmp", "x.tmp",
                                           ".keywarden-answer-XYZ.tmp",
                                           ".keywarden-answer-0123456789abcdeg-8.msg.tmp"};
    for (const std::string& name : kept)
        writeFile(dir / name, "kept");
    makeDirectory(dir / ".keywarden-answer-00000000.tmp");

    kw::MessageNumbering numbering;
    kw::startNumbering(numbering, kw::listMessageFiles(dir.path));
    std::vector<std::string> leftAlone;
    const kw::LeftAnswers left =
        kw::settleStagedAnswers(dir.path, kw::listMessageFiles(dir.path), numbering, leftAlone);
    const std::vector<kw::ShortText>& published = left.published;
    EXPECT_EQ(leftAlone, std::vector<std::string>{dir / ".keywarden-answer-00000000.tmp"});
    std::vector<std::string> names;
    for (const kw::ShortText& name : published)
        names.push_back(name.str());
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"10.msg", "11.msg"}), names);
    std::vector<std::string> expected = kept;
    for (const std::string& name :
         {std::string("5.msg"), std::string("6.msg"), std::string("7.msg"), std::string("9.msg"),
          std::string("10.msg"), std::string("11.msg"),
          std::string(".keywarden-answer-00000000.tmp"), stagedNameOf("request five", "5.msg")})
        expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, fileNames(dir.path));
    EXPECT_EQ(answer, readFile(dir / "10.msg"));
    EXPECT_EQ("request five", readFile(dir / "5.msg"));
    EXPECT_EQ((std::map<std::string, std::string>{
                  {"5.msg", dir / stagedNameOf("request five", "5.msg")}}),
              left.kept);
    EXPECT_TRUE(left.heldBack.empty());
    EXPECT_TRUE(
        kw::settleStagedAnswers(dir / "missing", {}, numbering, leftAlone).published.empty());
}

// While the list's readers are still to be told, answers whose requests are
// gone are held back, not published.
TEST(SettleStagedAnswers, HoldsBackWhatLostItsRequestWhenAskedTo) {
    ScratchDir dir;
    const std::string answer = completeAnswerBytes("Hello");
    writeFile(dir / "5.msg", "request five");
    writeFile(dir / stagedNameOf("request five", "5.msg"), answer);
    writeFile(dir / stagedNameOf("request four", "4.msg"), answer);
    kw::MessageNumbering numbering;
    kw::startNumbering(numbering, kw::listMessageFiles(dir.path));
    std::vector<std::string> leftAlone;
    const kw::LeftAnswers left = kw::settleStagedAnswers(dir.path, kw::listMessageFiles(dir.path),
                                                         numbering, leftAlone, false);
    EXPECT_TRUE(left.published.empty());
    EXPECT_EQ((std::vector<std::string>{dir / stagedNameOf("request four", "4.msg")}),
              left.heldBack);
    EXPECT_EQ(1u, left.kept.size());
    EXPECT_EQ((std::vector<std::string>{stagedNameOf("request five", "5.msg"),
                                        stagedNameOf("request four", "4.msg"), "5.msg"}),
              fileNames(dir.path));
}

TEST(SettleStagedAnswers, ADirectoryThatCannotBeListedShowsNoneAndADeletionThatFailsEndsTheRun) {
    ScratchDir dir;
    writeFile(dir / ".keywarden-answer-0123abcd.tmp", "left by a killed run");
    kw::MessageNumbering numbering;
    std::vector<std::string> leftAlone;
    kwtest::injectFault("opendir", dir.path, 0, EACCES);
    EXPECT_TRUE(kw::settleStagedAnswers(dir.path, {}, numbering, leftAlone).published.empty());
    EXPECT_TRUE(exists(dir / ".keywarden-answer-0123abcd.tmp"));
    kwtest::injectFault("unlink", ".keywarden-answer-0123abcd.tmp", 0, EACCES);
    try {
        kw::settleStagedAnswers(dir.path, {}, numbering, leftAlone);
        ADD_FAILURE() << "no failure";
    } catch (const kw::RuntimeFailure& failure) {
        EXPECT_EQ(5, failure.number);
        EXPECT_EQ("delete " + dir.path + "/.keywarden-answer-0123abcd.tmp", failure.location);
    }
    kwtest::clearFaults();
}
} // namespace
