// SPDX-License-Identifier: MIT
#include "answer_fixtures.h"
#include "msgstore/answer_recovery.h"
#include "msgstore/answer_staging.h"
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

// Stages an answer as the run does, named by its request file's digest.
kw::StagedAnswer stageAnswerFor(const kw::AnswerMessage& answer, const std::string& netmailDir,
                                const std::string& requestFileName,
                                kw::MessageNumbering& numbering) {
    // The digest is taken from the stored bytes of the request file, so the request is written
    // before this is called. It becomes part of the staged name, by which a later run can tell
    // whether the request is still the same.
    const std::string digest = kw::storedMessageDigest(netmailDir + "/" + requestFileName);
    return kw::stageAnswerAs(answer, netmailDir, requestFileName, digest, numbering);
}

// Every test gets a fresh scratch directory and a fresh numbering, while the publishAnswer calls
// inside one test share both. The first call lists the directory and the later ones go on from the
// numbers it left.
class PublishAnswer : public ::testing::Test {
  protected:
    // Faults are set through free functions and belong to no member of the fixture, so one that
    // was not used up, such as the opendir refusal below, could otherwise hit the next test.
    void TearDown() override { kwtest::clearFaults(); }

    // The serial generator starts from 0 at every call, so two calls give the same bytes. Tests
    // rely on this when they compare a published file with a newly built answer().
    kw::AnswerMessage answer() {
        kw::SerialGenerator serials{0};
        kw::AnswerMessage built = kw::beginAnswer(answerToRequest(), serials);
        kw::appendAnswerLine(built, "Your password is changed.");
        return built;
    }

    ScratchDir dir;
    kw::MessageNumbering numbering;
};

TEST_F(PublishAnswer, WritesTheBytesAsTheNextNumberAndNothingElse) {
    writeFile(dir / "7.msg", "request");
    const kw::AnswerMessage built = answer();
    // 7 is the highest number present, so the answers become 8 and 9. The second call adds a slash
    // to the directory, which must not upset the numbering or the path.
    EXPECT_EQ("8.msg", kw::publishAnswer(built, dir.path, numbering).str());
    EXPECT_EQ("9.msg", kw::publishAnswer(built, dir.path + "/", numbering).str());
    EXPECT_EQ(built.bytes, readFile(dir / "8.msg"));
    EXPECT_EQ(built.bytes, readFile(dir / "9.msg"));
    // The full listing, sorted and with dot files, also shows that no temporary file stayed
    // behind.
    EXPECT_EQ((std::vector<std::string>{"7.msg", "8.msg", "9.msg"}), fileNames(dir.path));
    EXPECT_EQ("request", readFile(dir / "7.msg"));
}

TEST_F(PublishAnswer, ListsTheDirectoryOnlyForTheFirstAnswer) {
    writeFile(dir / "7.msg", "request");
    EXPECT_EQ("8.msg", kw::publishAnswer(answer(), dir.path, numbering).str());
    // A second listing would run into this refusal. The next two answers still get 9 and 10, so
    // their numbers come from numbering alone.
    kwtest::injectFault("opendir", "", 0, EACCES);
    EXPECT_EQ("9.msg", kw::publishAnswer(answer(), dir.path, numbering).str());
    EXPECT_EQ("10.msg", kw::publishAnswer(answer(), dir.path, numbering).str());
}

TEST_F(PublishAnswer, ANumberTakenSinceTheListingIsPassedOver) {
    writeFile(dir / "7.msg", "request");
    EXPECT_EQ("8.msg", kw::publishAnswer(answer(), dir.path, numbering).str());
    // Another program writes 9.msg and 10.msg meanwhile.
    writeFile(dir / "9.msg", "other");
    // Two taken numbers in a row make the search go on more than once: 9 and 10 are passed, and 11
    // is the first free one.
    writeFile(dir / "10.msg", "other");
    EXPECT_EQ("11.msg", kw::publishAnswer(answer(), dir.path, numbering).str());
    EXPECT_EQ("other", readFile(dir / "9.msg"));
    EXPECT_EQ("other", readFile(dir / "10.msg"));
    EXPECT_EQ("12.msg", kw::publishAnswer(answer(), dir.path, numbering).str());
}

TEST_F(PublishAnswer, CreatesFilesReadableByOthersAsTheUmaskAllowsNeverWritableByThem) {
    // The umask belongs to the whole process, so the old value is put back before the checks,
    // where an ASSERT may leave the test early.
    const mode_t previous = ::umask(022);
    kw::publishAnswer(answer(), dir.path, numbering);
    ::umask(0);
    kw::publishAnswer(answer(), dir.path, numbering);
    ::umask(previous);
    struct stat info {};
    ASSERT_EQ(0, ::stat((dir / "2.msg").c_str(), &info));
    EXPECT_EQ(0644u, info.st_mode & 0777);
    ASSERT_EQ(0, ::stat((dir / "3.msg").c_str(), &info));
    // 0664 & ~022 is 0644, but so is 0666 & ~022. The umask of 0 is what shows that write access
    // for others is not even asked for.
    EXPECT_EQ(0664u, info.st_mode & 0777);
}

TEST_F(PublishAnswer, NeverReplacesWhatHoldsTheNumber) {
    writeFile(dir / "4.msg", "request");
    writeFile(dir / "outside", "not an answer");
    // An answer written through this link would change the file outside, which is read again
    // below.
    ASSERT_EQ(0, ::symlink((dir / "outside").c_str(), (dir / "5.msg").c_str()));
    makeDirectory(dir / "6.msg");
    // 7.msg turns up between numbering and publishing.
    kwtest::injectFault("renameat2", "7.msg", 0, EEXIST);
    // From 4 the search passes 5 (a link), 6 (a directory) and 7 (refused by the fault) and ends
    // at 8.
    EXPECT_EQ("8.msg", kw::publishAnswer(answer(), dir.path, numbering).str());
    EXPECT_EQ("not an answer", readFile(dir / "outside"));
    EXPECT_EQ("request", readFile(dir / "4.msg"));
    struct stat info {};
    // lstat looks at the link itself; stat would follow it and could not show that 5.msg is still
    // a link.
    ASSERT_EQ(0, ::lstat((dir / "5.msg").c_str(), &info));
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_FALSE(exists(dir / "7.msg"));
    EXPECT_EQ(answer().bytes, readFile(dir / "8.msg"));
}

TEST_F(PublishAnswer, PastTheHighestNumberSkipsTakenLowNumbers) {
    writeFile(dir / "65535.msg", "");
    writeFile(dir / "outside", "kept");
    ASSERT_EQ(0, ::symlink((dir / "outside").c_str(), (dir / "2.msg").c_str()));
    // After 65535 the count starts again at 2, where the link sits, so the answer takes 3.
    EXPECT_EQ("3.msg", kw::publishAnswer(answer(), dir.path, numbering).str());
    EXPECT_EQ("kept", readFile(dir / "outside"));
}

TEST_F(PublishAnswer, TakenHighestNumberWrapsToTheLowest) {
    writeFile(dir / "65534.msg", "");
    writeFile(dir / "outside", "kept");
    ASSERT_EQ(0, ::symlink((dir / "outside").c_str(), (dir / "65535.msg").c_str()));
    // The number after 65534 is 65535, which the link holds, so the search wraps round to 2 and
    // not to 1.
    EXPECT_EQ("2.msg", kw::publishAnswer(answer(), dir.path, numbering).str());
    EXPECT_EQ("kept", readFile(dir / "outside"));
}

TEST_F(PublishAnswer, LeavesOtherTemporaryFilesAloneAndDrawsAnotherNameWhenOneIsTaken) {
    const std::vector<std::string> others = {".keywarden-answer-00000000.tmp",
                                             ".keywarden-answer-deadbeef.tmp"};
    for (const std::string& name : others)
        writeFile(dir / name, "someone else's");
    // The first name drawn exists already: the creation is exclusive.
    kwtest::injectFault("create", ".keywarden-answer-", 0, EEXIST);
    // The fault refuses one creation and is then used up, so the second name drawn succeeds and
    // the number is not affected.
    EXPECT_EQ("2.msg", kw::publishAnswer(answer(), dir.path, numbering).str());
    for (const std::string& name : others)
        EXPECT_EQ("someone else's", readFile(dir / name));
    EXPECT_EQ((std::vector<std::string>{others[0], others[1], "2.msg"}), fileNames(dir.path));
}

TEST_F(PublishAnswer, TemporaryNamesAreRandomAndExclusive) {
    std::vector<std::string> created;
    for (int k = 0; k < 3; ++k) {
        kwtest::clearHostCalls();
        kw::publishAnswer(answer(), dir.path, numbering);
        for (const kwtest::HostCall& call : kwtest::hostCalls())
            if (call.operation == "create")
                created.push_back(call.path.substr(call.path.rfind('/') + 1));
    }
    // One creation for each answer, under a temporary name: N.msg itself comes from a rename or a
    // link. This is an ASSERT because the entries are indexed below.
    ASSERT_EQ(3u, created.size());
    for (const std::string& name : created)
        EXPECT_TRUE(kw::isTemporaryName(name, kw::temporaryAnswerStem)) << name;
    EXPECT_NE(created[0], created[1]);
    EXPECT_NE(created[1], created[2]);
}

TEST_F(PublishAnswer, FileSystemWithoutNoReplaceRenamePublishesByLink) {
    // renameat2 refused as on a file system that does not offer it.
    kwtest::injectFault("renameat2", "2.msg", 0, EINVAL);
    // With the rename refused, the temporary file is linked to 2.msg and its own name is removed.
    // The listing below would show both names if that second step were missing.
    EXPECT_EQ("2.msg", kw::publishAnswer(answer(), dir.path, numbering).str());
    EXPECT_EQ(answer().bytes, readFile(dir / "2.msg"));
    EXPECT_EQ(std::vector<std::string>{"2.msg"}, fileNames(dir.path));
    // The link never replaces either: a 5.msg that turns up is passed over.
    writeFile(dir / "4.msg", "request");
    // Each fault is used up by one call. For 5 the rename is refused and the link finds the name
    // taken; for 6 the second rename fault makes the link do the work again.
    kwtest::injectFault("renameat2", "", 0, EINVAL);
    kwtest::injectFault("link", "5.msg", 0, EEXIST);
    kwtest::injectFault("renameat2", "", 0, EINVAL);
    // The first numbering was filled before 4.msg came. A new one lists again, finds 4 as the
    // highest and starts at 5.
    kw::MessageNumbering secondRun;
    EXPECT_EQ("6.msg", kw::publishAnswer(answer(), dir.path, secondRun).str());
    EXPECT_EQ((std::vector<std::string>{"2.msg", "4.msg", "6.msg"}), fileNames(dir.path));
    // A refused link ends the run and leaves no file of the answer.
    kwtest::injectFault("renameat2", "", 0, EINVAL);
    // EACCES, unlike EEXIST, does not say that the number is taken, so publishing stops with a
    // failure and does not go on to 8.
    kwtest::injectFault("link", "7.msg", 0, EACCES);
    kw::MessageNumbering thirdRun;
    EXPECT_THROW(kw::publishAnswer(answer(), dir.path, thirdRun), kw::RuntimeFailure);
    EXPECT_EQ((std::vector<std::string>{"2.msg", "4.msg", "6.msg"}), fileNames(dir.path));
}

TEST(StagedAnswerName, TellsTheRequestByItsBytesAndName) {
    // SHA-256 of abc begins with ba7816bf8f01cfea. The name holds these 16 hex digits and then the
    // file name of the request.
    EXPECT_EQ(".keywarden-answer-ba7816bf8f01cfea-12.msg.tmp", stagedNameOf("abc", "12.msg"));
    ScratchDir dir;
    writeFile(dir / "12.msg", "abc");
    EXPECT_EQ("ba7816bf8f01cfea", kw::storedMessageDigest(dir / "12.msg"));
    EXPECT_EQ("", kw::storedMessageDigest(dir / "13.msg"));
    // Read in pieces: a request larger than one piece.
    const std::string large(200000, 'r');
    writeFile(dir / "14.msg", large);
    EXPECT_EQ(kw::digestHex(kw::sha256(large)).substr(0, 16),
              kw::storedMessageDigest(dir / "14.msg"));
}

TEST(StageAnswerAs, TakesTheLongNameWhenTheNameIsTooLongOrHeldByNoRegularFile) {
    ScratchDir dir;
    // The short name would take 18 bytes of prefix, 16 of digest, a dash, 217 of request name and
    // 4 of .tmp. That is 256, one more than the usual limit of 255.
    const std::string longRequest = std::string(213, 'r') + ".msg"; // 217 bytes
    const std::string digest = kw::digestHex(kw::sha256("request")).substr(0, 16);
    // The long name replaces the request's name by 16 hex digits of its SHA-256, so its length
    // does not depend on the request. The number at the end steps past names already taken.
    const std::string longName = ".keywarden-answer-" + digest + "-" +
                                 kw::digestHex(kw::sha256(longRequest)).substr(0, 16) + "-1.tmp";
    EXPECT_EQ(kw::longStagedAnswerName(digest, longRequest, 1), longName);
    struct Case {
        std::string request;
        std::string planted; // an entry of another kind at this name
        std::string staged;
        bool leftAlone;
    };
    const std::string fifoRequest = "7.msg";
    const Case cases[] = {
        {longRequest, "", longName, false},
        {fifoRequest, stagedNameOf("request", fifoRequest),
         kw::longStagedAnswerName(digest, fifoRequest, 1), true},
        // The first long name is taken too: the next n.
        {longRequest, longName, kw::longStagedAnswerName(digest, longRequest, 2), false},
    };
    for (const Case& c : cases) {
        ScratchDir node;
        writeFile(node / c.request, "request");
        if (!c.planted.empty()) {
            ASSERT_EQ(0, ::mkfifo((node / c.planted).c_str(), 0600));
        }
        kw::MessageNumbering numbering;
        kw::startNumbering(numbering, kw::listMessageFiles(node.path));
        kw::StagedAnswer staged =
            stageAnswerFor({completeAnswerBytes("Hello")}, node.path, c.request, numbering);
        EXPECT_EQ(staged.file.path(), node / c.staged) << c.request;
        // Staging reports the entry that blocks the short name. In the third case the FIFO sits at
        // the first long name, and staging goes on to n = 2 with leftAlone empty.
        EXPECT_EQ(staged.leftAlone, c.leftAlone ? node / c.planted : "");
        kw::keepStagedFile(staged.file);
        // Recovery finds the request of the long name by its listed name:
        // still there, the answer is kept until the request is judged again
        // (judged anew, the run removes it); gone, its answer goes out.
        std::vector<std::string> leftAlone;
        const kw::LeftAnswers left = kw::settleStagedAnswers(
            node.path, kw::listMessageFiles(node.path), numbering, leftAlone);
        EXPECT_TRUE(left.published.empty());
        EXPECT_EQ(left.kept, (std::map<std::string, std::string>{{c.request, node / c.staged}}));
        ASSERT_EQ(0, ::unlink((node / c.staged).c_str()));
        EXPECT_EQ(leftAlone.size(), c.planted.empty() ? 0u : 1u);
        kw::StagedAnswer again =
            stageAnswerFor({completeAnswerBytes("Hello")}, node.path, c.request, numbering);
        kw::keepStagedFile(again.file);
        ASSERT_EQ(0, ::unlink((node / c.request).c_str()));
        // The first numbering was filled while the request was still there, so recovery after the
        // deletion starts from a new listing.
        kw::MessageNumbering later;
        kw::startNumbering(later, kw::listMessageFiles(node.path));
        EXPECT_EQ(
            kw::settleStagedAnswers(node.path, kw::listMessageFiles(node.path), later, leftAlone)
                .published.size(),
            1u)
            << c.request;
    }
}

TEST(StageAnswerAs, NeverGivesTheRequestsOwnNumber) {
    ScratchDir dir;
    // Below the request a free number: it is the answer's, as after the
    // deletion.
    writeFile(dir / "3.msg", "other");
    writeFile(dir / "5.msg", "request");
    kw::MessageNumbering numbering;
    // Leaving out the request, 3 is the highest number, so the answer gets 4.
    EXPECT_EQ(4, kw::answerNumber(numbering, dir.path, "5.msg"));
    // The request is the highest message: the number after the deletion
    // would be its own, which a tosser scanning meanwhile may have made its
    // highwater mark; the answer gets the one above.
    writeFile(dir / "4.msg", "other");
    kw::MessageNumbering again;
    // Leaving out the request, 4 is the highest and 5 would follow, which is the request's own
    // number, so 6 is given. The new numbering is needed because 4.msg came after the first
    // listing.
    EXPECT_EQ(6, kw::answerNumber(again, dir.path, "5.msg"));
}

TEST(StageAnswerAs, FindsTheNumberBeforeWritingAnything) {
    ScratchDir dir;
    writeFile(dir / "1.msg", zeroHeader());
    writeFile(dir / "7.msg", "request");
    kw::MessageNumbering numbering;
    const std::string name = stagedNameOf("request", "7.msg");
    kw::StagedAnswer staged =
        stageAnswerFor({completeAnswerBytes("Hello")}, dir.path, "7.msg", numbering);
    // The number is settled while 7.msg still exists: without the request 1 is the highest, so the
    // answer is to be 2.
    EXPECT_EQ(2, staged.number);
    EXPECT_EQ(completeAnswerBytes("Hello"), readFile(dir / name));
    ASSERT_EQ(0, ::unlink((dir / "7.msg").c_str()));
    // Taken meanwhile by another program: the next free number, with the
    // request counted until its answer is out.
    writeFile(dir / "2.msg", "someone else's");
    EXPECT_EQ("8.msg", kw::publishStagedAnswer(staged, numbering).str());
    EXPECT_EQ((std::vector<std::string>{"1.msg", "2.msg", "8.msg"}), fileNames(dir.path));
}

TEST(StageAnswerAs, AFullNumberSpaceEndsTheRunBeforeAnyFileIsMade) {
    ScratchDir dir;
    kw::MessageNumbering numbering;
    // With listed set, numbering counts as already filled and the directory is not read. Setting
    // all bits of used then marks every number as taken.
    numbering.listed = true;
    numbering.used.fill(~std::uint64_t{0});
    try {
        stageAnswerFor({completeAnswerBytes("Hello")}, dir.path, "5.msg", numbering);
        ADD_FAILURE() << "no failure";
    } catch (const kw::RuntimeFailure& failure) {
        EXPECT_EQ("number a message in " + dir.path, failure.location);
    }
    // The number is looked for first, so the failure comes before a temporary file is created.
    EXPECT_TRUE(fileNames(dir.path).empty());
}

TEST(CheckPublishing, TriesOncePerRunAndFindsADirectoryThatCannotPublish) {
    ScratchDir dir;
    kw::MessageNumbering numbering;
    writeFile(dir / "5.msg", "r");
    const kw::StagedAnswer staged =
        stageAnswerFor({completeAnswerBytes("Hello")}, dir.path, "5.msg", numbering);
    // A probe name of the run's own: what another left under the old fixed
    // one is no obstacle.
    makeDirectory(dir / ".keywarden-answer-probe.tmp");
    // Without renameat2 the link is tried: it works, and the staged answer
    // is where it was.
    kwtest::injectFault("renameat2", "", 0, EINVAL);
    kw::checkPublishing(staged, numbering);
    EXPECT_TRUE(numbering.publishingChecked);
    EXPECT_EQ((std::vector<std::string>{stagedNameOf("r", "5.msg"), ".keywarden-answer-probe.tmp",
                                        "5.msg"}),
              fileNames(dir.path));
    // Once per run.
    kwtest::clearHostCalls();
    // With publishingChecked set the call returns without a single host call.
    kw::checkPublishing(staged, numbering);
    EXPECT_TRUE(kwtest::hostCalls().empty());
    // Neither way works (some network and FUSE mounts).
    numbering.publishingChecked = false;
    kwtest::injectFault("renameat2", "", 0, EINVAL);
    kwtest::injectFault("link", "", 0, EPERM);
    try {
        kw::checkPublishing(staged, numbering);
        ADD_FAILURE() << "no failure";
    } catch (const kw::RuntimeFailure& failure) {
        EXPECT_EQ("publish answers in " + dir.path, failure.location);
    }
    // A check that failed does not count as done.
    EXPECT_FALSE(numbering.publishingChecked);
    EXPECT_EQ((std::vector<std::string>{stagedNameOf("r", "5.msg"), ".keywarden-answer-probe.tmp",
                                        "5.msg"}),
              fileNames(dir.path));
    // A plain TEST has no TearDown to drop faults that were not used up.
    kwtest::clearFaults();
}

// A host call that fails before the answer has its name.
struct FailureCase {
    const char* name;
    const char* operation;
    const char* pathPart;
    int osError;
    int expectedNumber;
};

// GoogleTest prints a parameter through this operator; without it a failing case would be shown as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const FailureCase& c) {
    return out << c.name;
}

const FailureCase failureCases[] = {
    {"CreateRefused", "create", ".keywarden-answer", EACCES, 5},
    {"DiskFull", "write", ".keywarden-answer", ENOSPC, 101},
    {"SyncFails", "fsync", ".keywarden-answer", EIO, 101},
    {"CloseFails", "close", ".keywarden-answer", EIO, 101},
    {"PublishRefused", "renameat2", "2.msg", EACCES, 5},
    {"PublishFails", "renameat2", "2.msg", EIO, 101},
    {"DirectorySyncFails", "fsync", "", EIO, 101},
    {"HighwaterUnreadable", "read", "1.msg", EIO, 100},
};

class PublishAnswerFailure : public ::testing::TestWithParam<FailureCase> {
  protected:
    void TearDown() override { kwtest::clearFaults(); }
};

TEST_P(PublishAnswerFailure, EndsTheRunAndLeavesNoFileOfTheAnswer) {
    const FailureCase& c = GetParam();
    ScratchDir dir;
    // With 1.msg as the one file present the answer would become 2.msg, the path the rename cases
    // wait for, and the read case has a highwater file to fail on.
    writeFile(dir / "1.msg", zeroHeader());
    kwtest::injectFault(c.operation, c.pathPart, 0, c.osError);
    kw::SerialGenerator serials{0};
    const kw::AnswerMessage built = kw::beginAnswer(answerToRequest(), serials);
    kw::MessageNumbering numbering;
    try {
        kw::publishAnswer(built, dir.path, numbering);
        ADD_FAILURE() << "no failure";
    } catch (const kw::RuntimeFailure& failure) {
        EXPECT_EQ(c.expectedNumber, failure.number) << failure.location;
    }
    EXPECT_EQ(std::vector<std::string>{"1.msg"}, fileNames(dir.path));
}

INSTANTIATE_TEST_SUITE_P(HostCalls, PublishAnswerFailure, ::testing::ValuesIn(failureCases),
                         CaseName());

// Returns 0 when publishing succeeds, so a test that expects 3 or 5 also fails if no exception
// comes.
int failureNumberOfPublishing(const std::string& directory) {
    kw::SerialGenerator serials{0};
    kw::MessageNumbering numbering;
    try {
        kw::publishAnswer(kw::beginAnswer(answerToRequest(), serials), directory, numbering);
    } catch (const kw::RuntimeFailure& failure) {
        return failure.number;
    }
    return 0;
}

TEST(PublishAnswerDirectory, MissingDirectoryFailsAtCreation) {
    ScratchDir dir;
    EXPECT_EQ(3, failureNumberOfPublishing(dir / "missing"));
}

TEST(PublishAnswerDirectory, DirectoryWithoutWriteAccessFailsAtCreation) {
    // The refusal a directory without write access gives to any user but root.
    ScratchDir dir;
    // The full path of the temporary file contains dir.path, so its creation matches this fault.
    kwtest::injectFault("create", dir.path, 0, EACCES);
    EXPECT_EQ(5, failureNumberOfPublishing(dir.path));
    kwtest::clearFaults();
    EXPECT_TRUE(fileNames(dir.path).empty());
}

} // namespace
