/*
 * Checks how an answer is made from a request, numbered and put into a netmail directory, and how
 * answers left by an earlier run are settled. A stored request is decoded into a CurrentMessage,
 * the setters overwrite it with the answer's fields, and beginAnswer and appendAnswerLine turn it
 * into bytes. These go out through publishAnswer, or through stageAnswerAs and
 * publishStagedAnswer. The calls of one run share a MessageNumbering, filled by the first listing.
 * Injected faults last until they are used up or cleared.
 */
#include "message_fixtures.h"
#include "msgstore/answer_writer.h"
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

// A request from 2:100/2.5 to the robot at 2:50/1.0.
const std::string requestText = "\x01INTL 2:50/1 2:100/2\r\x01"
                                "FMPT 5\r\x01MSGID: 2:100/2.5 1234abcd\rOld,New\r";

// The answer to that request, built in the order the outcomes use.
kw::CurrentMessage answerToRequest(const std::string& text = requestText) {
    kw::CurrentMessage message;
    // Header fields that no setter below touches, such as cost and replyTo, stay as the request
    // had them and go out with the answer.
    kw::decodeStoredMessage(requestHeader() + text, message);
    // The sender has to be read first. setAnswerOrigin replaces the origin that senderAddressText
    // reads, and the answer would then be addressed to the robot itself.
    const kw::ShortText sender = kw::senderAddressText(message);
    kw::setAnswerOrigin(message, "2:50/1.0");
    kw::setFromUserName(message, "Keywarden");
    kw::setAnswerDestination(message, sender);
    kw::setToUserName(message, "Ivan Petrov");
    kw::setSubject(message, "");
    kw::setAttribute(message, kw::answerAttribute);
    // These 19 characters and the closing zero byte fill the 20 bytes of the field exactly.
    kw::setDateTime(message, "15 Mar 24  12:34:56");
    return message;
}

// Builds a fixed-width text field: the text, a zero byte, then spaces. Keywarden in 36 bytes gives
// 9 + 1 + 26. The text must be shorter than width, since the subtraction is unsigned and would
// wrap to a huge count.
std::string spaced(const std::string& text, std::size_t width) {
    return text + std::string(1, '\0') + std::string(width - text.size() - 1, ' ');
}

TEST(BeginAnswer, WritesTheExactHeaderAndFourKludgeLines) {
    const kw::CurrentMessage message = answerToRequest();
    kw::SerialGenerator serials{0};
    const kw::AnswerMessage answer = kw::beginAnswer(message, serials);

    // The expected header starts as the request's own and changes just the fields an answer sets,
    // so any other field that came out altered would show as a difference.
    std::string header = requestHeader();
    header.replace(at::fromUserName, 36, spaced("Keywarden", 36));
    header.replace(at::toUserName, 36, spaced("Ivan Petrov", 36));
    header.replace(at::subject, 72, spaced("", 72));
    header.replace(at::dateTime, 20, spaced("15 Mar 24  12:34:56", 20));
    // The two sides swap places: the robot's 2:50/1.0 becomes the origin and the sender's
    // 2:100/2.5 the destination, each split into net, node, zone and point words.
    putWord(header, at::origNet, 50);
    putWord(header, at::origNode, 1);
    putWord(header, at::destNet, 100);
    putWord(header, at::destNode, 2);
    putWord(header, at::destZone, 2);
    putWord(header, at::origZone, 2);
    putWord(header, at::destPoint, 5);
    putWord(header, at::origPoint, 0);
    // 385 is 0x0001 + 0x0080 + 0x0100, the value of kw::answerAttribute.
    putWord(header, at::attribute, 385);
    // timesRead 3, cost 7, replyTo 0x1234 and nextReply 0xBEEF stay the request's.
    const std::string kludges = "\x01INTL 2:100/2 2:50/1\r\n"
                                "\x01MSGID: 2:50/1.0 00d34b42\r\n"
                                "\x01"
                                "FMPT 0\r\n"
                                "\x01TOPT 5\r\n";
    // 00d34b42 is the first serial of a generator that starts at 0. A change in how serials are
    // drawn, or in the order of the four lines, shows up here.
    EXPECT_EQ(header + kludges, answer.bytes);
}

TEST(BeginAnswer, WritesZeroPointsAndTheFullIntlForARequestWithoutIntl) {
    // Without INTL the sender has no zone, so the destination takes zone 2 from the robot's
    // address. Without FMPT its point is 0, and the TOPT line is written all the same.
    const kw::CurrentMessage message = answerToRequest("Old,New\r");
    kw::SerialGenerator serials{0};
    const kw::AnswerMessage answer = kw::beginAnswer(message, serials);
    EXPECT_EQ("\x01INTL 2:100/2 2:50/1\r\n"
              "\x01MSGID: 2:50/1.0 00d34b42\r\n"
              "\x01"
              "FMPT 0\r\n"
              "\x01TOPT 0\r\n",
              answer.bytes.substr(kw::headerSize));
}

TEST(BeginAnswer, TwoAnswersInTheSameHundredthGetDifferentSerials) {
    kw::ClockReading reading;
    reading.year = 2024;
    reading.month = 3;
    reading.day = 15;
    reading.hour = 12;
    // The clock gives the seed once and both answers draw from this one generator, so their
    // serials differ although the time does not. Seeding anew for each answer would give the same
    // serial twice.
    kw::SerialGenerator serials = kw::seedSerialGenerator(reading);
    const kw::CurrentMessage message = answerToRequest();
    const std::vector<std::string> first = crlfLines(kw::beginAnswer(message, serials).bytes);
    const std::vector<std::string> second = crlfLines(kw::beginAnswer(message, serials).bytes);
    ASSERT_EQ(4u, first.size());
    ASSERT_EQ(4u, second.size());
    EXPECT_EQ(first[0], second[0]); // the header and the INTL line
    EXPECT_NE(first[1], second[1]); // the MSGID line
    EXPECT_EQ(first[2], second[2]);
    EXPECT_EQ(first[3], second[3]);
}

TEST(AppendAnswerLine, AddsTheLineWithCrLf) {
    // A default answer has no header, so its bytes are the appended lines alone. The empty text
    // still adds its CrLf.
    kw::AnswerMessage answer;
    kw::appendAnswerLine(answer, "Hello");
    kw::appendAnswerLine(answer, "");
    kw::appendAnswerLine(answer, "--- KWD");
    EXPECT_EQ("Hello\r\n\r\n--- KWD\r\n", answer.bytes);
}

// GoogleTest makes a new object for every test, so numbers given out in one test do not carry over
// into the next. Within a test, the same numbering stands for the same run.
class PublishAnswer : public ::testing::Test {
  protected:
    // This also runs after a failed ASSERT, so faults not yet used up are dropped there too.
    void TearDown() override { kwtest::clearFaults(); }

    // The fixed seed makes the result repeatable, which lets a test call this once to publish and
    // again to get the expected bytes.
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
    // One built answer is published twice: publishing leaves it unchanged, and each copy gets a
    // number of its own.
    const kw::AnswerMessage built = answer();
    EXPECT_EQ("8.msg", kw::publishAnswer(built, dir.path, numbering).str());
    EXPECT_EQ("9.msg", kw::publishAnswer(built, dir.path + "/", numbering).str());
    EXPECT_EQ(built.bytes, readFile(dir / "8.msg"));
    EXPECT_EQ(built.bytes, readFile(dir / "9.msg"));
    EXPECT_EQ((std::vector<std::string>{"7.msg", "8.msg", "9.msg"}), fileNames(dir.path));
    EXPECT_EQ("request", readFile(dir / "7.msg"));
}

TEST_F(PublishAnswer, ListsTheDirectoryOnlyForTheFirstAnswer) {
    writeFile(dir / "7.msg", "request");
    EXPECT_EQ("8.msg", kw::publishAnswer(answer(), dir.path, numbering).str());
    // From here on opendir is refused. The numbers 9 and 10 can then come only from what numbering
    // remembers of the first listing and of the answers since.
    kwtest::injectFault("opendir", "", 0, EACCES);
    EXPECT_EQ("9.msg", kw::publishAnswer(answer(), dir.path, numbering).str());
    EXPECT_EQ("10.msg", kw::publishAnswer(answer(), dir.path, numbering).str());
}

TEST_F(PublishAnswer, ANumberTakenSinceTheListingIsPassedOver) {
    writeFile(dir / "7.msg", "request");
    EXPECT_EQ("8.msg", kw::publishAnswer(answer(), dir.path, numbering).str());
    // Another program writes 9.msg and 10.msg meanwhile.
    writeFile(dir / "9.msg", "other");
    writeFile(dir / "10.msg", "other");
    // numbering knows the first listing and its own answers, not the two new files. That 9 and 10
    // are taken comes out during publishing, and the answer moves on to 11.
    EXPECT_EQ("11.msg", kw::publishAnswer(answer(), dir.path, numbering).str());
    EXPECT_EQ("other", readFile(dir / "9.msg"));
    EXPECT_EQ("other", readFile(dir / "10.msg"));
    // The passed numbers are not tried again: the next answer goes on from 11 to 12.
    EXPECT_EQ("12.msg", kw::publishAnswer(answer(), dir.path, numbering).str());
}

TEST_F(PublishAnswer, CreatesFilesReadableByOthersAsTheUmaskAllowsNeverWritableByThem) {
    // umask returns the mask it replaces, and that value is needed to restore the process as it
    // was.
    const mode_t previous = ::umask(022);
    kw::publishAnswer(answer(), dir.path, numbering);
    ::umask(0);
    kw::publishAnswer(answer(), dir.path, numbering);
    ::umask(previous);
    struct stat info {};
    // With no message present the first answer gets 2, as 1.msg is the place of the highwater
    // mark.
    ASSERT_EQ(0, ::stat((dir / "2.msg").c_str(), &info));
    EXPECT_EQ(0644u, info.st_mode & 0777);
    ASSERT_EQ(0, ::stat((dir / "3.msg").c_str(), &info));
    // The group bit separates the two files: 022 takes it away from 2.msg, and the mask of 0
    // leaves it on 3.msg.
    EXPECT_EQ(0664u, info.st_mode & 0777);
}

TEST_F(PublishAnswer, NeverReplacesWhatHoldsTheNumber) {
    writeFile(dir / "4.msg", "request");
    writeFile(dir / "outside", "not an answer");
    ASSERT_EQ(0, ::symlink((dir / "outside").c_str(), (dir / "5.msg").c_str()));
    makeDirectory(dir / "6.msg");
    // 7.msg turns up between numbering and publishing.
    kwtest::injectFault("renameat2", "7.msg", 0, EEXIST);
    // Four entries stand in the way in different forms: a message at 4, a link at 5, a directory
    // at 6 and a name that turns up at 7 just as it is wanted. The answer ends at 8.
    EXPECT_EQ("8.msg", kw::publishAnswer(answer(), dir.path, numbering).str());
    EXPECT_EQ("not an answer", readFile(dir / "outside"));
    EXPECT_EQ("request", readFile(dir / "4.msg"));
    struct stat info {};
    ASSERT_EQ(0, ::lstat((dir / "5.msg").c_str(), &info));
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    // The fault only pretended that 7.msg was there, so nothing may have been left under that
    // name.
    EXPECT_FALSE(exists(dir / "7.msg"));
    EXPECT_EQ(answer().bytes, readFile(dir / "8.msg"));
}

TEST_F(PublishAnswer, PastTheHighestNumberSkipsTakenLowNumbers) {
    writeFile(dir / "65535.msg", "");
    writeFile(dir / "outside", "kept");
    ASSERT_EQ(0, ::symlink((dir / "outside").c_str(), (dir / "2.msg").c_str()));
    // 65535 is the highest number, so the count starts again at 2. The link there is passed over,
    // not written through.
    EXPECT_EQ("3.msg", kw::publishAnswer(answer(), dir.path, numbering).str());
    EXPECT_EQ("kept", readFile(dir / "outside"));
}

TEST_F(PublishAnswer, TakenHighestNumberWrapsToTheLowest) {
    writeFile(dir / "65534.msg", "");
    writeFile(dir / "outside", "kept");
    ASSERT_EQ(0, ::symlink((dir / "outside").c_str(), (dir / "65535.msg").c_str()));
    // Here the wrap comes during the search: 65535 is tried first, turns out to be held by the
    // link, and 2 follows.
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
    // EEXIST at creation leads to another random name, not to a failure. It concerns the temporary
    // name, so the message number stays 2.
    EXPECT_EQ("2.msg", kw::publishAnswer(answer(), dir.path, numbering).str());
    for (const std::string& name : others)
        EXPECT_EQ("someone else's", readFile(dir / name));
    EXPECT_EQ((std::vector<std::string>{others[0], others[1], "2.msg"}), fileNames(dir.path));
}

TEST_F(PublishAnswer, TemporaryNamesAreRandomAndExclusive) {
    std::vector<std::string> created;
    for (int k = 0; k < 3; ++k) {
        // Emptying the log before each answer keeps a creation from being counted again in the
        // next round.
        kwtest::clearHostCalls();
        kw::publishAnswer(answer(), dir.path, numbering);
        for (const kwtest::HostCall& call : kwtest::hostCalls())
            if (call.operation == "create")
                created.push_back(call.path.substr(call.path.rfind('/') + 1));
    }
    // Three answers and three creations: no file is created under its final name. The entries are
    // indexed below, so a wrong count has to stop the test here.
    ASSERT_EQ(3u, created.size());
    for (const std::string& name : created)
        EXPECT_TRUE(kw::isTemporaryName(name, kw::temporaryAnswerStem)) << name;
    EXPECT_NE(created[0], created[1]);
    EXPECT_NE(created[1], created[2]);
}

TEST_F(PublishAnswer, FileSystemWithoutNoReplaceRenamePublishesByLink) {
    // renameat2 refused as on a file system that does not offer it.
    kwtest::injectFault("renameat2", "2.msg", 0, EINVAL);
    // The refused rename is followed by a link from the temporary file to 2.msg, after which the
    // temporary name is dropped.
    EXPECT_EQ("2.msg", kw::publishAnswer(answer(), dir.path, numbering).str());
    EXPECT_EQ(answer().bytes, readFile(dir / "2.msg"));
    EXPECT_EQ(std::vector<std::string>{"2.msg"}, fileNames(dir.path));
    // The link never replaces either: a 5.msg that turns up is passed over.
    writeFile(dir / "4.msg", "request");
    // The order of events is rename refused and link taken for 5, then rename refused and link
    // made for 6. Since a fault serves one call, renameat2 needs two of them.
    kwtest::injectFault("renameat2", "", 0, EINVAL);
    kwtest::injectFault("link", "5.msg", 0, EEXIST);
    kwtest::injectFault("renameat2", "", 0, EINVAL);
    // A numbering that lists anew sees 4.msg as the highest message. The first one was filled
    // before that file came.
    kw::MessageNumbering secondRun;
    EXPECT_EQ("6.msg", kw::publishAnswer(answer(), dir.path, secondRun).str());
    EXPECT_EQ((std::vector<std::string>{"2.msg", "4.msg", "6.msg"}), fileNames(dir.path));
    // A refused link ends the run and leaves no file of the answer.
    kwtest::injectFault("renameat2", "", 0, EINVAL);
    // A link refused for want of rights is not a taken number, so there is no move to 8: the
    // failure goes to the caller and the temporary file is removed.
    kwtest::injectFault("link", "7.msg", 0, EACCES);
    kw::MessageNumbering thirdRun;
    EXPECT_THROW(kw::publishAnswer(answer(), dir.path, thirdRun), kw::RuntimeFailure);
    EXPECT_EQ((std::vector<std::string>{"2.msg", "4.msg", "6.msg"}), fileNames(dir.path));
}

// A complete answer: it ends with its origin line.
std::string completeAnswerBytes(const std::string& line) {
    // The fixed seed gives the same bytes for the same line, so tests call this again to get the
    // expected content.
    kw::SerialGenerator serials{0};
    kw::AnswerMessage built = kw::beginAnswer(answerToRequest(), serials);
    kw::appendAnswerLine(built, line);
    kw::appendAnswerLine(built, "--- KWD v1.7/DOS");
    // The answer counts as complete up to the CrLf of this line: settleStagedAnswers removes a
    // copy that is one byte shorter.
    kw::appendAnswerLine(built, " * Origin: Test (2:50/1.0)");
    return built.bytes;
}

// Works out the staged name from the request's bytes alone, so no request file has to exist. The
// tests use this to plant answers whose requests are gone.
std::string stagedNameOf(const std::string& requestBytes, const std::string& requestName) {
    return kw::stagedAnswerName(kw::digestHex(kw::sha256(requestBytes)).substr(0, 16), requestName);
}

TEST(StagedAnswerName, TellsTheRequestByItsBytesAndName) {
    EXPECT_EQ(".keywarden-answer-ba7816bf8f01cfea-12.msg.tmp", stagedNameOf("abc", "12.msg"));
    ScratchDir dir;
    writeFile(dir / "12.msg", "abc");
    // The file's digest is the same 16 digits that stagedNameOf works out from the bytes, which is
    // how a staged name is matched with its request.
    EXPECT_EQ("ba7816bf8f01cfea", kw::storedMessageDigest(dir / "12.msg"));
    // A missing request gives an empty digest and no exception.
    EXPECT_EQ("", kw::storedMessageDigest(dir / "13.msg"));
    // Read in pieces: a request larger than one piece.
    const std::string large(200000, 'r');
    writeFile(dir / "14.msg", large);
    EXPECT_EQ(kw::digestHex(kw::sha256(large)).substr(0, 16),
              kw::storedMessageDigest(dir / "14.msg"));
}

TEST(StageAnswerAs, TakesTheLongNameWhenTheNameIsTooLongOrHeldByNoRegularFile) {
    ScratchDir dir;
    // 217 is the shortest request name that does not fit: 18 + 16 + 1 + 217 + 4 makes 256 bytes,
    // and a file name may usually have 255.
    const std::string longRequest = std::string(213, 'r') + ".msg"; // 217 bytes
    const std::string digest = kw::digestHex(kw::sha256("request")).substr(0, 16);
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
    // The first case is too long for the short name. The second has a FIFO at its short name. The
    // third is too long and finds a FIFO at its first long name, so it needs n = 2.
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
        // The numbering is filled from a listing here, as a run does it at its start, and then
        // serves both the staging and the recovery.
        kw::startNumbering(numbering, kw::listMessageFiles(node.path));
        kw::StagedAnswer staged =
            kw::stageAnswerAs({completeAnswerBytes("Hello")}, node.path, c.request, numbering);
        EXPECT_EQ(staged.file.path(), node / c.staged) << c.request;
        // Just the blocked short name is reported by staging. The FIFO of the third case is met at
        // a long name and leaves this empty.
        EXPECT_EQ(staged.leftAlone, c.leftAlone ? node / c.planted : "");
        // The file has to stay on disk, because the recovery below is to find it as an earlier run
        // would have left it.
        kw::keepStagedFile(staged.file);
        // Recovery finds the request of the long name by its listed name:
        // still there, the answer is kept until the request is judged again
        // (judged anew, the run removes it); gone, its answer goes out.
        std::vector<std::string> leftAlone;
        const kw::LeftAnswers left = kw::settleStagedAnswers(
            node.path, kw::listMessageFiles(node.path), numbering, leftAlone);
        EXPECT_TRUE(left.published.empty());
        EXPECT_EQ(left.kept, (std::map<std::string, std::string>{{c.request, node / c.staged}}));
        // The kept answer is removed by hand, as a run does before it judges the request again,
        // and the name is then free for the second staging.
        ASSERT_EQ(0, ::unlink((node / c.staged).c_str()));
        // Recovery lists the FIFO in both cases that planted one, whichever name it holds.
        EXPECT_EQ(leftAlone.size(), c.planted.empty() ? 0u : 1u);
        kw::StagedAnswer again =
            kw::stageAnswerAs({completeAnswerBytes("Hello")}, node.path, c.request, numbering);
        kw::keepStagedFile(again.file);
        // With the request gone the second answer counts as decided, so the recovery that follows
        // publishes it.
        ASSERT_EQ(0, ::unlink((node / c.request).c_str()));
        kw::MessageNumbering later;
        kw::startNumbering(later, kw::listMessageFiles(node.path));
        EXPECT_EQ(
            kw::settleStagedAnswers(node.path, kw::listMessageFiles(node.path), later, leftAlone)
                .published.size(),
            1u)
            << c.request;
    }
}

// Entries that look like staged answers by their name but cannot be used are reported in leftAlone
// and stay on disk. They cause no failure.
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
    // The content is a complete answer, so it is the request name .. alone that keeps this one
    // from being published.
    writeFile(dir / planted[1], answer);
    makeDirectory(dir / planted[2]);
    kw::MessageNumbering numbering;
    kw::startNumbering(numbering, kw::listMessageFiles(dir.path));
    std::vector<std::string> leftAlone;
    EXPECT_TRUE(
        kw::settleStagedAnswers(dir.path, kw::listMessageFiles(dir.path), numbering, leftAlone)
            .published.empty());
    // The order in which the directory yields its entries is not fixed, so both lists are sorted
    // before they are compared.
    std::sort(leftAlone.begin(), leftAlone.end());
    std::vector<std::string> expected;
    for (const std::string& name : planted)
        expected.push_back(dir / name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(leftAlone, expected);
    // The three planted entries and 5.msg: nothing was deleted and nothing was added.
    EXPECT_EQ(fileNames(dir.path).size(), 4u);
}

TEST(StageAnswerAs, NeverGivesTheRequestsOwnNumber) {
    ScratchDir dir;
    // Below the request a free number: it is the answer's, as after the
    // deletion.
    writeFile(dir / "3.msg", "other");
    writeFile(dir / "5.msg", "request");
    kw::MessageNumbering numbering;
    // The request counts as already deleted. Of 3.msg and 5.msg only 3 remains, and the answer
    // gets 4.
    EXPECT_EQ(4, kw::answerNumber(numbering, dir.path, "5.msg"));
    // The request is the highest message: the number after the deletion
    // would be its own, which a tosser scanning meanwhile may have made its
    // highwater mark; the answer gets the one above.
    writeFile(dir / "4.msg", "other");
    kw::MessageNumbering again;
    // With 4.msg there, the number after the deletion would be 5 again. It is skipped, and 6 is
    // given.
    EXPECT_EQ(6, kw::answerNumber(again, dir.path, "5.msg"));
}

TEST(StageAnswerAs, FindsTheNumberBeforeWritingAnything) {
    ScratchDir dir;
    writeFile(dir / "1.msg", zeroHeader());
    writeFile(dir / "7.msg", "request");
    kw::MessageNumbering numbering;
    const std::string name = stagedNameOf("request", "7.msg");
    kw::StagedAnswer staged =
        kw::stageAnswerAs({completeAnswerBytes("Hello")}, dir.path, "7.msg", numbering);
    // Counting as if 7.msg were gone leaves 1 as the highest number, so 2 is picked at staging,
    // before publishing.
    EXPECT_EQ(2, staged.number);
    EXPECT_EQ(completeAnswerBytes("Hello"), readFile(dir / name));
    // The request is deleted while its answer is still staged. If a run ended here, the next one
    // would find the answer without its request and publish it.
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
    numbering.listed = true;
    // used holds a bit for each message number, so filling its words with ones leaves no number to
    // give. With listed set, no listing replaces this.
    numbering.used.fill(~std::uint64_t{0});
    try {
        kw::stageAnswerAs({completeAnswerBytes("Hello")}, dir.path, "5.msg", numbering);
        ADD_FAILURE() << "no failure";
    } catch (const kw::RuntimeFailure& failure) {
        EXPECT_EQ("number a message in " + dir.path, failure.location);
    }
    // Not even the staged file may exist: a search for the number after writing would leave one to
    // clean up.
    EXPECT_TRUE(fileNames(dir.path).empty());
}

TEST(CheckPublishing, TriesOncePerRunAndFindsADirectoryThatCannotPublish) {
    ScratchDir dir;
    kw::MessageNumbering numbering;
    writeFile(dir / "5.msg", "r");
    const kw::StagedAnswer staged =
        kw::stageAnswerAs({completeAnswerBytes("Hello")}, dir.path, "5.msg", numbering);
    // A probe name of the run's own: what another left under the old fixed
    // one is no obstacle.
    makeDirectory(dir / ".keywarden-answer-probe.tmp");
    // Without renameat2 the link is tried: it works, and the staged answer
    // is where it was.
    kwtest::injectFault("renameat2", "", 0, EINVAL);
    // The check must not use up the staged answer, which still has to be published. The listing
    // below shows its file in place and no new probe left.
    kw::checkPublishing(staged, numbering);
    EXPECT_TRUE(numbering.publishingChecked);
    EXPECT_EQ((std::vector<std::string>{stagedNameOf("r", "5.msg"), ".keywarden-answer-probe.tmp",
                                        "5.msg"}),
              fileNames(dir.path));
    // Once per run.
    kwtest::clearHostCalls();
    // The flag in numbering makes the second call return at once, so a run pays for the probe just
    // one time.
    kw::checkPublishing(staged, numbering);
    EXPECT_TRUE(kwtest::hostCalls().empty());
    // Neither way works (some network and FUSE mounts).
    numbering.publishingChecked = false;
    kwtest::injectFault("renameat2", "", 0, EINVAL);
    // The rename is refused as not offered and the link as not permitted. With both ways closed
    // the directory cannot take answers, and the failure names the directory and not a file.
    kwtest::injectFault("link", "", 0, EPERM);
    try {
        kw::checkPublishing(staged, numbering);
        ADD_FAILURE() << "no failure";
    } catch (const kw::RuntimeFailure& failure) {
        EXPECT_EQ("publish answers in " + dir.path, failure.location);
    }
    // The flag is set by a successful check, so the failed one leaves it off.
    EXPECT_FALSE(numbering.publishingChecked);
    EXPECT_EQ((std::vector<std::string>{stagedNameOf("r", "5.msg"), ".keywarden-answer-probe.tmp",
                                        "5.msg"}),
              fileNames(dir.path));
    kwtest::clearFaults();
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
    // The first 200 bytes lack the origin line at the end, so this counts as cut off while being
    // written.
    writeFile(dir / stagedNameOf("request seven", "7.msg"), answer.substr(0, 200));
    // Its request is gone: published.
    writeFile(dir / stagedNameOf("request four", "4.msg"), answer);
    // Its request's name holds other bytes: published.
    writeFile(dir / stagedNameOf("request six", "6.msg"), answer);
    // Incomplete, request gone: removed.
    writeFile(dir / stagedNameOf("request three", "3.msg"), answer.substr(0, answer.size() - 1));
    // Published by a link whose temporary name was not yet dropped.
    writeFile(dir / "9.msg", answer);
    // The staged name and 9.msg are the same file. The request is gone, so without noticing the
    // link recovery would publish the answer a second time; instead it drops the staged name.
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
    // Each name misses the pattern in some way: another stem, letters that are no hex digits, or a
    // digest that ends in g.
    for (const std::string& name : kept)
        writeFile(dir / name, "kept");
    // The name fits a temporary answer file, but the entry is a directory. It is reported and left
    // where it is.
    makeDirectory(dir / ".keywarden-answer-00000000.tmp");

    kw::MessageNumbering numbering;
    // 5, 6, 7 and 9 are in use, so the two published answers get 10 and 11.
    kw::startNumbering(numbering, kw::listMessageFiles(dir.path));
    std::vector<std::string> leftAlone;
    const kw::LeftAnswers left =
        kw::settleStagedAnswers(dir.path, kw::listMessageFiles(dir.path), numbering, leftAlone);
    const std::vector<kw::ShortText>& published = left.published;
    EXPECT_EQ(leftAlone, std::vector<std::string>{dir / ".keywarden-answer-00000000.tmp"});
    std::vector<std::string> names;
    for (const kw::ShortText& name : published)
        names.push_back(name.str());
    // Which of the two answers is published first depends on the order of the listing, so the
    // names are sorted.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"10.msg", "11.msg"}), names);
    std::vector<std::string> expected = kept;
    // What is missing here has been removed: the two cut-off answers, the second name of 9.msg and
    // the three temporary files.
    for (const std::string& name :
         {std::string("5.msg"), std::string("6.msg"), std::string("7.msg"), std::string("9.msg"),
          std::string("10.msg"), std::string("11.msg"),
          std::string(".keywarden-answer-00000000.tmp"), stagedNameOf("request five", "5.msg")})
        expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, fileNames(dir.path));
    // The published bytes are the staged ones, unchanged.
    EXPECT_EQ(answer, readFile(dir / "10.msg"));
    EXPECT_EQ("request five", readFile(dir / "5.msg"));
    // The map leads from the request's name to the full path of its staged answer.
    EXPECT_EQ((std::map<std::string, std::string>{
                  {"5.msg", dir / stagedNameOf("request five", "5.msg")}}),
              left.kept);
    // The last argument was left out, and then answers without a request are published, not held
    // back.
    EXPECT_TRUE(left.heldBack.empty());
    // A directory that does not exist gives an empty result, not a failure.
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
    // The final false holds answers back: the one for 4.msg is reported by its path instead of
    // being published.
    const kw::LeftAnswers left = kw::settleStagedAnswers(dir.path, kw::listMessageFiles(dir.path),
                                                         numbering, leftAlone, false);
    EXPECT_TRUE(left.published.empty());
    EXPECT_EQ((std::vector<std::string>{dir / stagedNameOf("request four", "4.msg")}),
              left.heldBack);
    // The switch does not touch an answer whose request is still there; it is kept as usual.
    EXPECT_EQ(1u, left.kept.size());
    // Nothing has moved, so a later call without the switch still finds both answers.
    EXPECT_EQ((std::vector<std::string>{stagedNameOf("request five", "5.msg"),
                                        stagedNameOf("request four", "4.msg"), "5.msg"}),
              fileNames(dir.path));
}

TEST(SettleStagedAnswers, ADirectoryThatCannotBeListedShowsNoneAndADeletionThatFailsEndsTheRun) {
    ScratchDir dir;
    writeFile(dir / ".keywarden-answer-0123abcd.tmp", "left by a killed run");
    kw::MessageNumbering numbering;
    std::vector<std::string> leftAlone;
    // When the directory cannot be listed, recovery sees no answers and goes on quietly. The file
    // it did not see stays.
    kwtest::injectFault("opendir", dir.path, 0, EACCES);
    EXPECT_TRUE(kw::settleStagedAnswers(dir.path, {}, numbering, leftAlone).published.empty());
    EXPECT_TRUE(exists(dir / ".keywarden-answer-0123abcd.tmp"));
    // The opendir fault is used up, so this call does list the directory and fails at the
    // deletion.
    kwtest::injectFault("unlink", ".keywarden-answer-0123abcd.tmp", 0, EACCES);
    try {
        kw::settleStagedAnswers(dir.path, {}, numbering, leftAlone);
        ADD_FAILURE() << "no failure";
    } catch (const kw::RuntimeFailure& failure) {
        EXPECT_EQ(5, failure.number);
        // The location tells the step and the full path, so the file in question can be found from
        // the message.
        EXPECT_EQ("delete " + dir.path + "/.keywarden-answer-0123abcd.tmp", failure.location);
    }
    kwtest::clearFaults();
}

// A host call that fails before the answer has its name.
struct FailureCase {
    const char* name;
    // These three fields and osError are what injectFault needs; expectedNumber is what
    // RuntimeFailure has to carry.
    const char* operation;
    const char* pathPart;
    int osError;
    int expectedNumber;
};

// GoogleTest uses this to print the parameter of a failing case by its name.
std::ostream& operator<<(std::ostream& out, const FailureCase& c) {
    return out << c.name;
}

// The table ties errors to failure numbers: EACCES gives 5, a full disk or EIO on the writing side
// gives 101, and EIO while 1.msg is read gives 100.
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
    // The highwater read needs this file, and it makes 2 the first number tried, which the two
    // rename cases name in their path.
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
    // Whatever the call that failed, neither the temporary file nor 2.msg may remain.
    EXPECT_EQ(std::vector<std::string>{"1.msg"}, fileNames(dir.path));
}

// The name field of each case has to be unique and made of letters and digits if it is to serve as
// a GoogleTest parameter name.
INSTANTIATE_TEST_SUITE_P(HostCalls, PublishAnswerFailure, ::testing::ValuesIn(failureCases),
                         CaseName());

// Turns the exception into a number that can be compared. 0 stands for a publishing that went
// through.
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
    // The path is never made, so the numbering has nothing to list and the failure with 3 comes
    // from creating the temporary file.
    EXPECT_EQ(3, failureNumberOfPublishing(dir / "missing"));
}

TEST(PublishAnswerDirectory, DirectoryWithoutWriteAccessFailsAtCreation) {
    // The refusal a directory without write access gives to any user but root.
    ScratchDir dir;
    kwtest::injectFault("create", dir.path, 0, EACCES);
    EXPECT_EQ(5, failureNumberOfPublishing(dir.path));
    // Cleared before the listing, since a plain TEST has no TearDown for it.
    kwtest::clearFaults();
    EXPECT_TRUE(fileNames(dir.path).empty());
}

TEST(AnswerRoundTrip, ReadsBackWhatWasWritten) {
    ScratchDir dir;
    // The request is read from a file this time, so the test covers the whole way from disk to
    // disk.
    writeFile(dir / "12.msg", requestHeader() + requestText);
    kw::CurrentMessage message;
    kw::readStoredMessage(dir / "12.msg", message);
    // Taken before the setters run, as the next call overwrites the address it comes from.
    const kw::ShortText sender = kw::senderAddressText(message);
    ASSERT_EQ("2:100/2.5", sender.str());

    kw::setAnswerOrigin(message, "2:50/1.0");
    kw::setFromUserName(message, "Keywarden");
    kw::setAnswerDestination(message, sender);
    kw::setToUserName(message, "Ivan Petrov");
    kw::setSubject(message, "Password changed");
    kw::setAttribute(message, kw::answerAttribute);
    kw::setDateTime(message, "15 Mar 24  12:34:56");
    // The seed is kept simple because the same one is used again below to work out the expected
    // serial.
    kw::SerialGenerator serials{0x12345678};
    kw::AnswerMessage answer = kw::beginAnswer(message, serials);
    kw::appendAnswerLine(answer, "Your password is changed.");
    kw::appendAnswerLine(answer, "--- KWD");
    kw::MessageNumbering numbering;
    const kw::ShortText name = kw::publishAnswer(answer, dir.path, numbering);
    ASSERT_EQ("13.msg", name.str());

    kw::CurrentMessage readBack;
    kw::readStoredMessage(dir / name.str(), readBack);
    EXPECT_EQ("2:50/1.0", kw::senderAddressText(readBack).str());
    EXPECT_EQ("2:100/2.5", kw::destinationAddressText(readBack).str());
    EXPECT_EQ("Keywarden", kw::fromUserNameText(readBack).str());
    EXPECT_EQ("Ivan Petrov", kw::toUserNameText(readBack).str());
    EXPECT_EQ("Password changed", kw::subjectText(readBack).str());
    EXPECT_EQ("15 Mar 24  12:34:56", kw::dateTimeText(readBack).str());
    EXPECT_EQ("2:100/2 2:50/1", readBack.intl.str());
    EXPECT_EQ(0, readBack.fmpt);
    EXPECT_EQ(5, readBack.topt);
    // A second generator with the same seed gives the serial that beginAnswer drew. upperText is
    // needed because the reader stores the message id in upper case.
    kw::SerialGenerator sameSerials{0x12345678};
    EXPECT_EQ(kw::upperText("2:50/1.0 " + kw::nextSerial(sameSerials)).str(), readBack.msgId.str());
    // Comparing the end of the file shows the text following straight after the last kludge line,
    // with nothing behind it.
    EXPECT_TRUE(readFile(dir / name.str())
                    .ends_with("\x01TOPT 5\r\nYour password is changed.\r\n--- KWD\r\n"));
    EXPECT_EQ(385, readBack.header.attribute);
    EXPECT_EQ(2, readBack.header.destZone);
    EXPECT_EQ(2, readBack.header.origZone);
    EXPECT_EQ(5, readBack.header.destPoint);
    EXPECT_EQ(0, readBack.header.origPoint);
    // replyTo has no setter here, so the request's value comes back through the written file.
    EXPECT_EQ(0x1234, readBack.header.replyTo);
}

// The setters that build the answer's header on top of the request.

// A request from 2:100/2.5 to 2:50/1.0 as a tosser stores it.
kw::CurrentMessage requestMessage(const std::string& text = "\x01INTL 2:50/1 2:100/2\r\x01"
                                                            "FMPT 5\rOld,New\r") {
    kw::CurrentMessage message;
    // The text has INTL and FMPT but no MSGID, which the address setters tested here do not need.
    kw::decodeStoredMessage(requestHeader() + text, message);
    return message;
}

// Takes the whole width, because a plain conversion would stop at the zero byte and hide the
// padding behind it.
std::string fieldBytes(const unsigned char* field, std::size_t width) {
    return std::string(reinterpret_cast<const char*>(field), width);
}

TEST(AnswerAddresses, FromRobotToSenderGiveIntlNetsNodesAndPoints) {
    kw::CurrentMessage message = requestMessage();
    kw::setAnswerOrigin(message, "2:50/1.0");
    kw::setAnswerDestination(message, "2:100/2.5");
    // INTL names the destination first, then the origin, and holds no points; those are found in
    // topt and fmpt.
    EXPECT_EQ("2:100/2 2:50/1", message.intl.str());
    EXPECT_EQ(50, message.header.origNet);
    EXPECT_EQ(1, message.header.origNode);
    EXPECT_EQ(100, message.header.destNet);
    EXPECT_EQ(2, message.header.destNode);
    EXPECT_EQ(0, message.fmpt);
    EXPECT_EQ(5, message.topt);
    EXPECT_EQ("2:50/1.0", kw::senderAddressText(message).str());
    EXPECT_EQ("2:100/2.5", kw::destinationAddressText(message).str());
}

TEST(AnswerAddresses, SetTheHeaderZonesAndPointsAndKeepTheCarriedFields) {
    kw::CurrentMessage message = requestMessage();
    kw::setAnswerOrigin(message, "2:50/1.0");
    // Zone 3 differs from the robot's zone 2, so a mix-up of the two header zones would show.
    kw::setAnswerDestination(message, "3:100/2.5");
    EXPECT_EQ(3, message.header.destZone);
    EXPECT_EQ(2, message.header.origZone);
    EXPECT_EQ(5, message.header.destPoint);
    EXPECT_EQ(0, message.header.origPoint);
    // The request's values for these four fields are still there after both setters.
    EXPECT_EQ(3, message.header.timesRead);
    EXPECT_EQ(7, message.header.cost);
    EXPECT_EQ(0x1234, message.header.replyTo);
    EXPECT_EQ(0xBEEF, message.header.nextReply);
}

TEST(AnswerAddresses, RequestWithoutIntlGetsAFullIntl) {
    kw::CurrentMessage message = requestMessage("Old,New\r");
    ASSERT_TRUE(message.intl.empty());
    const kw::ShortText sender = kw::senderAddressText(message);
    // Nothing in this request tells the zone, so the text begins with a colon and the zone is left
    // open.
    ASSERT_EQ(":100/2.0", sender.str());
    kw::setAnswerOrigin(message, "2:50/1.0");
    kw::setAnswerDestination(message, sender);
    // The open zone is filled from the robot's 2:50/1.0, in the INTL text as well as in the
    // header.
    EXPECT_EQ("2:100/2 2:50/1", message.intl.str());
    EXPECT_EQ(2, message.header.destZone);
    EXPECT_EQ("2:100/2.0", kw::destinationAddressText(message).str());
}

TEST(AnswerAddresses, OrderOfTheSettersDoesNotMatter) {
    kw::CurrentMessage originFirst = requestMessage("");
    kw::setAnswerOrigin(originFirst, "2:50/1.0");
    kw::setAnswerDestination(originFirst, ":100/2.3");
    kw::CurrentMessage destinationFirst = requestMessage("");
    // At this point no origin zone is known to complete :100/2.3. The later setAnswerOrigin has to
    // fill it in, so that both orders end with the same INTL.
    kw::setAnswerDestination(destinationFirst, ":100/2.3");
    kw::setAnswerOrigin(destinationFirst, "2:50/1.0");
    EXPECT_EQ("2:100/2 2:50/1", originFirst.intl.str());
    EXPECT_EQ(originFirst.intl.str(), destinationFirst.intl.str());
    EXPECT_EQ(originFirst.header.destZone, destinationFirst.header.destZone);
}

// The destination address text against the origin 2:50/1.0.
struct DestinationCase {
    const char* name;
    const char* address;
    const char* intl;
    // The numbers go up to 65535, the largest value a header word can hold.
    std::uint16_t net;
    std::uint16_t node;
    // Checked twice, against topt and against the point word in the header.
    std::uint16_t point;
    std::uint16_t zone;
};

std::ostream& operator<<(std::ostream& out, const DestinationCase& c) {
    return out << c.name;
}

// A part that is no number stays as text in INTL but needs a value in the header: a net or point
// becomes 1, a zone becomes 0. For 2:ab/2.0 that is INTL 2:ab/2 with net 1.
const DestinationCase destinationCases[] = {
    {"FullAddress", "2:100/2.5", "2:100/2 2:50/1", 100, 2, 5, 2},
    {"WithoutPoint", "2:100/2", "2:100/2 2:50/1", 100, 2, 0, 2},
    {"OtherZone", "3:5020/1234.7", "3:5020/1234 2:50/1", 5020, 1234, 7, 3},
    {"WithoutZoneTakesTheOriginsZone", ":5020/1.0", "2:5020/1 2:50/1", 5020, 1, 0, 2},
    {"WithoutColon", "5020/1.0", "2:5020/1 2:50/1", 5020, 1, 0, 2},
    {"LargeNumbers", "2:65535/40000.65535", "2:65535/40000 2:50/1", 65535, 40000, 65535, 2},
    {"NetNotANumber", "2:ab/2.0", "2:ab/2 2:50/1", 1, 2, 0, 2},
    {"PointNotANumber", "2:100/2.x", "2:100/2 2:50/1", 100, 2, 1, 2},
    {"ZoneNotANumber", "fido:100/2.0", "fido:100/2 2:50/1", 100, 2, 0, 0},
};

class AnswerDestination : public ::testing::TestWithParam<DestinationCase> {};

TEST_P(AnswerDestination, IsReadByItsSeparators) {
    const DestinationCase& c = GetParam();
    kw::CurrentMessage message = requestMessage();
    // The origin comes first so that a destination without a zone, such as 5020/1.0, finds the 2
    // to take over.
    kw::setAnswerOrigin(message, "2:50/1.0");
    kw::setAnswerDestination(message, c.address);
    EXPECT_EQ(c.intl, message.intl.str());
    EXPECT_EQ(c.net, message.header.destNet);
    EXPECT_EQ(c.node, message.header.destNode);
    EXPECT_EQ(c.point, message.topt);
    EXPECT_EQ(c.point, message.header.destPoint);
    EXPECT_EQ(c.zone, message.header.destZone);
}

INSTANTIATE_TEST_SUITE_P(Addresses, AnswerDestination, ::testing::ValuesIn(destinationCases),
                         CaseName());

TEST(AnswerAddresses, OriginWithPointGoesToFmpt) {
    kw::CurrentMessage message = requestMessage();
    kw::setAnswerOrigin(message, "2:50/1.9");
    kw::setAnswerDestination(message, "2:100/2.0");
    EXPECT_EQ("2:100/2 2:50/1", message.intl.str());
    // Point 9 is missing from INTL and goes into fmpt and the header word. senderAddressText joins
    // the parts again to 2:50/1.9.
    EXPECT_EQ(9, message.fmpt);
    EXPECT_EQ(9, message.header.origPoint);
    EXPECT_EQ("2:50/1.9", kw::senderAddressText(message).str());
}

// Text setters: the field, its setter and a text of 10 and of 40 characters.
TEST(AnswerTextFields, TenCharactersLeaveAZeroByteAndSpaces) {
    kw::CurrentMessage message = requestMessage();
    kw::setFromUserName(message, "Keywarden!");
    kw::setToUserName(message, "Ivan Petro");
    kw::setSubject(message, "Your pass.");
    // The tenth character is a space that belongs to the text, so the zero byte has to follow it
    // and not replace it.
    kw::setDateTime(message, "01 Feb 24 ");
    // Ten characters leave 25 spaces in a field of 36, 61 in one of 72 and 9 in one of 20.
    const auto expected = [](const std::string& text, std::size_t width) {
        return text + std::string(1, '\0') + std::string(width - text.size() - 1, ' ');
    };
    EXPECT_EQ(expected("Keywarden!", 36), fieldBytes(message.header.fromUserName, 36));
    EXPECT_EQ(expected("Ivan Petro", 36), fieldBytes(message.header.toUserName, 36));
    EXPECT_EQ(expected("Your pass.", 72), fieldBytes(message.header.subject, 72));
    EXPECT_EQ(expected("01 Feb 24 ", 20), fieldBytes(message.header.dateTime, 20));
}

TEST(AnswerTextFields, LongTextsKeepWidthMinusOneCharacters) {
    const std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    // The subject holds 71 characters, so forty would fit; two of them are needed to make it cut.
    const std::string eighty = forty + forty;
    kw::CurrentMessage message = requestMessage();
    kw::setFromUserName(message, forty);
    kw::setToUserName(message, forty);
    kw::setSubject(message, eighty);
    kw::setDateTime(message, forty);
    // The last byte of the field is kept for the zero, so 35 of 40 characters remain and no
    // padding follows.
    EXPECT_EQ(forty.substr(0, 35) + std::string(1, '\0'),
              fieldBytes(message.header.fromUserName, 36));
    EXPECT_EQ(forty.substr(0, 35) + std::string(1, '\0'),
              fieldBytes(message.header.toUserName, 36));
    EXPECT_EQ(eighty.substr(0, 71) + std::string(1, '\0'), fieldBytes(message.header.subject, 72));
    EXPECT_EQ(forty.substr(0, 19) + std::string(1, '\0'), fieldBytes(message.header.dateTime, 20));
    // Reading back stops at the zero byte and gives the shortened text.
    EXPECT_EQ(forty.substr(0, 35), kw::fromUserNameText(message).str());
}

TEST(AnswerTextFields, EmptySubjectIsAZeroByteAndSpaces) {
    kw::CurrentMessage message = requestMessage();
    kw::setSubject(message, "");
    // The spaces also overwrite the request's old subject, which would otherwise stay in the field
    // behind the zero byte.
    EXPECT_EQ(std::string(1, '\0') + std::string(71, ' '), fieldBytes(message.header.subject, 72));
    EXPECT_EQ("", kw::subjectText(message).str());
}

TEST(AnswerAttribute, IsPrivateKillSentLocal) {
    // The flags add up to 1 + 128 + 256 = 385, the number the header tests expect.
    EXPECT_EQ(0x0001 | 0x0080 | 0x0100, kw::answerAttribute);
    kw::CurrentMessage message = requestMessage();
    kw::setAttribute(message, kw::answerAttribute);
    EXPECT_EQ(385, message.header.attribute);
}

} // namespace

TEST(AnswerAddresses, OriginWordIsTheRobotAddressAsConfiguredUpToItsPoint) {
    struct Case {
        const char* origin;
        const char* intl;
    };
    const Case cases[] = {
        {"2:50/1.0", "2:100/2 2:50/1"}, {"2:50/1.9", "2:100/2 2:50/1"},
        {"50/1.0", "2:100/2 50/1"},     {".0", "2:100/2 "},
        {"2:50/1", "2:100/2 2:50/1"},   {"2:50/1@fidonet.0", "2:100/2 2:50/1@fidonet"},
    };
    for (const Case& c : cases) {
        kw::CurrentMessage message = requestMessage();
        kw::setAnswerOrigin(message, c.origin);
        kw::setAnswerDestination(message, "2:100/2.5");
        EXPECT_EQ(c.intl, message.intl.str()) << c.origin;
    }
}
