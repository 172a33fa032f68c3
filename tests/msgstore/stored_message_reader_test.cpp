// SPDX-License-Identifier: MIT
#include "message_fixtures.h"
#include "msgstore/current_message.h"
#include "msgstore/stored_message_reader.h"
#include "platform/runtime_failure.h"
#include "support/host_faults.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace kwtest;

// A stored message: the request header (destination net 50 node 1, origin
// net 100 node 2) and the text behind it; what reading it must give. The
// body is read past and kept nowhere, so what the line rules do to it shows
// in the kludge lines around it.
struct ReadCase {
    const char* name;
    std::string text;
    std::string intl;
    std::string msgId;
    std::string pid;
    std::uint16_t fmpt;
    std::uint16_t topt;
    std::string sender;
    std::string destination;
    // Matches the node in the request header. The one case that sets 26 puts the end-of-text byte
    // 0x1A into the header, where it must be read as plain data.
    std::uint16_t destNode = 1;
};

std::ostream& operator<<(std::ostream& out, const ReadCase& c) {
    return out << c.name;
}

// Lines are cut at 255 characters, so 300 goes past the limit and fullLine below meets it exactly.
// Both must be defined before readCases, which uses them while it is being initialised.
const std::string longLine(300, 'x');
const std::string fullLine(255, 'x');

const ReadCase readCases[] = {
    {"HeaderOnly", "", "", "", "", 0, 0, ":100/2.0", ":50/1.0"},
    {"LowerCaseKludges",
     "\x01intl 2:50/1 3:100/2\r\x01"
     "fmpt 3\r\x01topt 4\r\x01msgid: 3:100/2.3 abcd1234\r\x01pid: kwd 1.7\rHello\r",
     "2:50/1 3:100/2", "3:100/2.3 ABCD1234", "KWD 1.7", 3, 4, "3:100/2.3", "2:50/1.4"},
    {"IntlWithoutSpaceIsDropped", "\x01INTL2:50/1 3:100/2\rBody\r", "", "", "", 0, 0, ":100/2.0",
     ":50/1.0"},
    {"FmptEmptyTakesFailurePosition",
     "\x01"
     "FMPT \r",
     "", "", "", 1, 0, ":100/2.1", ":50/1.0"},
    {"FmptDigitThenLetter",
     "\x01"
     "FMPT 5x\r",
     "", "", "", 2, 0, ":100/2.2", ":50/1.0"},
    {"FmptBetweenSpaces",
     "\x01"
     "FMPT  7  \r",
     "", "", "", 7, 0, ":100/2.7", ":50/1.0"},
    {"SecondIntlWins", "\x01INTL 1:1/1 1:2/2\r\x01INTL 2:50/1 2:100/2\r", "2:50/1 2:100/2", "", "",
     0, 0, "2:100/2.0", "2:50/1.0"},
    {"LaterToptWinsInAnyCase", "\x01Topt 1\r\x01TOPT 2\r", "", "", "", 0, 2, ":100/2.0", ":50/1.2"},
    {"MsgIdFallbackWithPoint",
     "\x01"
     "FMPT 9\r\x01MSGID: 2:5020/1.5 12345678\rText\r",
     "2:5020/1.5 2:5020/1.5", "2:5020/1.5 12345678", "", 5, 0, "2:5020/1.5", "2:50/1.0"},
    {"MsgIdFallbackDomainBehindNode", "\x01MSGID: 2:5020/1@fidonet 1a2b3c4d\r", "2:5020/1 2:5020/1",
     "2:5020/1@FIDONET 1A2B3C4D", "", 0, 0, "2:5020/1.0", "2:50/1.0"},
    {"MsgIdFallbackDomainBehindPoint", "\x01MSGID: 2:5020/1.5@fidonet 1a2b3c4d\r",
     "2:5020/1.5 2:5020/1.5", "2:5020/1.5@FIDONET 1A2B3C4D", "", 5, 0, "2:5020/1.5", "2:50/1.0"},
    // Not a FidoNet address up to the "@": the header's origin stays.
    {"MsgIdOfAnotherKindGivesNoOrigin", "\x01MSGID: fidonet.org 1a2b3c4d\r", "",
     "FIDONET.ORG 1A2B3C4D", "", 0, 0, ":100/2.0", ":50/1.0"},
    {"MsgIdNodeNotADecimal", "\x01MSGID: 2:5020/1x@fidonet 1a2b3c4d\r", "",
     "2:5020/1X@FIDONET 1A2B3C4D", "", 0, 0, ":100/2.0", ":50/1.0"},
    {"MsgIdPointNotADecimal",
     "\x01"
     "FMPT 3\r\x01MSGID: 2:5020/1.+5 1a2b3c4d\r",
     "", "2:5020/1.+5 1A2B3C4D", "", 3, 0, ":100/2.3", ":50/1.0"},
    {"MsgIdNetTooLarge", "\x01MSGID: 2:65536/1 1a2b3c4d\r", "", "2:65536/1 1A2B3C4D", "", 0, 0,
     ":100/2.0", ":50/1.0"},
    {"MsgIdWithIntlKeepsIntl", "\x01INTL 2:50/1 3:100/2\r\x01MSGID: 4:1/1.1 00000000\r",
     "2:50/1 3:100/2", "4:1/1.1 00000000", "", 0, 0, "3:100/2.0", "2:50/1.0"},
    {"IntlWithTwoZones", "\x01INTL 7:50/1 3:100/2\r", "7:50/1 3:100/2", "", "", 0, 0, "3:100/2.0",
     "7:50/1.0"},
    {"LineFeedsAloneMakeOneLine",
     "\x01INTL 2:50/1 3:100/2\n\x01"
     "FMPT 3\nBody\n",
     "2:50/1 3:100/2\n\x01"
     "FMPT 3\nBODY\n",
     "", "", 0, 0, "3:100/2.0", "2:50/1.0"},
    {"LongLineCutAt255", "First\n" + longLine + "\n\x01INTL 1:1/1 1:2/2\n", "", "", "", 0, 0,
     ":100/2.0", ":50/1.0"},
    {"LongLineRestSkippedToItsCr", fullLine + "\x01PID: LOST\r\x01TOPT 3\r", "", "", "", 0, 3,
     ":100/2.0", ":50/1.3"},
    {"FullLineThenKludge", fullLine + "\r\x01PID: KEPT\r", "", "", "KEPT", 0, 0, ":100/2.0",
     ":50/1.0"},
    {"LongKludgeLineCutAt255", "\x01PID: " + longLine + "\r\x01TOPT 3\r", "", "",
     std::string(40, 'X'), 0, 3, ":100/2.0", ":50/1.3"},
    {"EndOfTextByteStopsReading", "Before\r\x1A\x01INTL 1:1/1 1:2/2\rAfter\r", "", "", "", 0, 0,
     ":100/2.0", ":50/1.0"},
    {"EndOfTextByteInsideALine",
     "\x01PID: BE\x1A"
     "FORE\r\x01TOPT 3\r",
     "", "", "BE", 0, 0, ":100/2.0", ":50/1.0"},
    {"EndOfTextByteRightAfterCr", "\x01PID: A\r\x1A\n\x01TOPT 3\r", "", "", "A", 0, 0, ":100/2.0",
     ":50/1.0"},
    {"OtherKludgesDropped",
     "\x01"
     "FLAGS DIR\r\x01Via 2:50/1\r\x01MSGIDX: 1\rText\r",
     "", "", "", 0, 0, ":100/2.0", ":50/1.0"},
    {"EmptyLinesBetweenKludges", "\r\r\x01PID: X\r\r", "", "", "X", 0, 0, ":100/2.0", ":50/1.0"},
    {"CrLfLines", "Line\r\n\x01PID: X\r\n\x01TOPT 3\r\n", "", "", "X", 0, 3, ":100/2.0", ":50/1.3"},
    {"OnlyOneLineFeedAfterCrSkipped", "Line\r\n\n\x01PID: X\r", "", "", "", 0, 0, ":100/2.0",
     ":50/1.0"},
    {"ZeroByteIsAnOrdinaryCharacter", std::string("\x01PID: A\0B\r", 10), "", "",
     std::string("A\0B", 3), 0, 0, ":100/2.0", ":50/1.0"},
    {"LastLineWithoutCr", "Hi\r\x01PID: X", "", "", "X", 0, 0, ":100/2.0", ":50/1.0"},
    {"LongIntlCutTo40", "\x01INTL 2:5020/1234.5678 2:5020/4321.8765 extra words\r",
     "2:5020/1234.5678 2:5020/4321.8765 EXTRA ", "", "", 0, 0, "2:100/2.0", "2:50/1.0"},
    {"KludgeValueUpperCasedByTheCaseTable", "\x01pid: k\x84y\r", "", "", "K\x8EY", 0, 0, ":100/2.0",
     ":50/1.0"},
    {"BodyLinesCarryNoValues", "INTL 2:50/1 3:100/2\r PID: X\r", "", "", "", 0, 0, ":100/2.0",
     ":50/1.0"},
    {"EndOfTextByteInsideTheHeader", "\x01INTL 2:50/1 3:100/2\rBody\r", "2:50/1 3:100/2", "", "", 0,
     0, "3:100/2.0", "2:50/26.0", 26},
};

// Buffer sizes that put every piece boundary somewhere else in the text.
const std::size_t bufferSizes[] = {1, 2, 3, 5, 190, 191, 4096, 65536};

// The last two checks compare composed addresses, so they also show whether the header's net and
// node fields were decoded properly.
void expectReadAs(const ReadCase& c, const kw::CurrentMessage& message) {
    EXPECT_EQ(c.intl, message.intl.str());
    EXPECT_EQ(c.msgId, message.msgId.str());
    EXPECT_EQ(c.pid, message.pid.str());
    EXPECT_EQ(c.fmpt, message.fmpt);
    EXPECT_EQ(c.topt, message.topt);
    EXPECT_EQ(c.sender, kw::senderAddressText(message).str());
    EXPECT_EQ(c.destination, kw::destinationAddressText(message).str());
}

// The instantiation below adds the prefix "Messages/" to this suite's name, which keeps it apart
// from the plain tests that also use ReadingStoredMessage.
class ReadingStoredMessage : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadingStoredMessage, GivesKludgesAndAddressTexts) {
    const ReadCase& c = GetParam();
    ScratchDir dir;
    std::string bytes = requestHeader();
    putWord(bytes, at::destNode, c.destNode);
    writeFile(dir / "12.msg", bytes + c.text);

    kw::CurrentMessage message;
    EXPECT_TRUE(kw::readStoredMessage(dir / "12.msg", message).isMessage);
    expectReadAs(c, message);
    // Size 1 splits the header and every CR LF pair, 190 ends a piece exactly behind the header,
    // and 191 leaves one byte of text in the first piece.
    for (const std::size_t size : bufferSizes) {
        SCOPED_TRACE("buffer of " + std::to_string(size) + " bytes");
        std::string buffer(size, '\0');
        // A new message for each size, so that a value missed in this pass cannot be covered by
        // one from the pass before.
        kw::CurrentMessage pieces;
        kw::readStoredMessage(dir / "12.msg", pieces, buffer.data(), buffer.size());
        expectReadAs(c, pieces);
    }
    kw::CurrentMessage inMemory;
    // Decoding from memory must follow the same line rules as reading the file in pieces.
    kw::decodeStoredMessage(bytes + c.text, inMemory);
    expectReadAs(c, inMemory);
}

INSTANTIATE_TEST_SUITE_P(Messages, ReadingStoredMessage, ::testing::ValuesIn(readCases),
                         CaseName());

TEST(ReadingStoredMessage, FilesShorterThanTheHeaderAreNoMessages) {
    ScratchDir dir;
    // The header is complete from 190 bytes on; 191 adds a single character of text.
    for (const std::size_t size : {0, 1, 189, 190, 191}) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        writeFile(dir / "7.msg", requestHeader().append(1, 'x').substr(0, size));
        kw::CurrentMessage message;
        // A leftover value, which must be cleared even when the file turns out to be too short for
        // a message.
        message.pid = "OLD";
        const kw::StoredMessageRead read = kw::readStoredMessage(dir / "7.msg", message);
        EXPECT_EQ(size >= 190, read.isMessage);
        // The size is reported for short files alone. An empty file gives 0 as well, so isMessage
        // has to be asked to tell it from a complete one.
        EXPECT_EQ(size >= 190 ? 0 : size, read.shortFileSize);
        EXPECT_TRUE(message.pid.empty());
        EXPECT_EQ(size >= 190 ? "Ivan Petrov" : "", kw::fromUserNameText(message).str());
        const kw::StoredMessageRead decoded =
            kw::decodeStoredMessage(requestHeader().substr(0, size), message);
        EXPECT_EQ(size >= 190, decoded.isMessage);
    }
}

// A request's answer is named by the digest of its bytes; the run takes
// them from the scan's buffer when the file came whole in one piece, so they
// must be the file's bytes exactly, and never part of them.
TEST(ReadingStoredMessage, GivesTheWholeFileOnlyWhenItCameInOnePiece) {
    ScratchDir dir;
    const std::string text = "\x01INTL 2:5020/9 2:5020/1\rSECRET,NEW\r";
    const std::string bytes = requestHeader() + text;
    struct Case {
        const char* name;
        std::string fileBytes;
        std::size_t bufferSize;
        bool whole;
    };
    const std::vector<Case> cases = {
        {"smaller than the buffer", bytes, 65536, true},
        {"exactly the buffer", bytes, bytes.size(), true},
        {"one byte more than the buffer", bytes, bytes.size() - 1, false},
        {"many pieces", bytes, 16, false},
        // The reader stops at the end of the text: what lies behind it was
        // never read.
        {"bytes behind the end of the text, more than the buffer",
         bytes + "\x1a" + std::string(300, 'x'), bytes.size() + 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / "12.msg", c.fileBytes);
        std::string buffer(c.bufferSize, '\0');
        kw::CurrentMessage message;
        const kw::StoredMessageRead read =
            kw::readStoredMessage(dir / "12.msg", message, buffer.data(), buffer.size());
        EXPECT_TRUE(read.isMessage);
        ASSERT_EQ(c.whole, read.wholeFile.has_value());
        if (read.wholeFile) {
            EXPECT_EQ(c.fileBytes, std::string(*read.wholeFile));
        }
    }
    // Read through a buffer of its own, the reader keeps nothing.
    writeFile(dir / "12.msg", bytes);
    kw::CurrentMessage message;
    EXPECT_FALSE(kw::readStoredMessage(dir / "12.msg", message).wholeFile.has_value());
}

// Gives the number of the failure that reading the path throws, or 0 when it throws none.
int failureNumberOfReading(const std::string& path) {
    kw::CurrentMessage message;
    try {
        kw::readStoredMessage(path, message);
    } catch (const kw::RuntimeFailure& failure) {
        return failure.number;
    }
    return 0;
}

// Between the listing and the reading another program may delete a file. That is reported through
// gone and not thrown, yet the message is emptied all the same, so the previous INTL cannot be
// mistaken for this file's.
TEST(ReadingStoredMessage, AFileGoneSinceTheListingIsNoFailure) {
    ScratchDir dir;
    kw::CurrentMessage message;
    message.intl = "left from the previous message";
    const kw::StoredMessageRead read = kw::readStoredMessage(dir / "missing.msg", message);
    EXPECT_TRUE(read.gone);
    EXPECT_FALSE(read.isMessage);
    EXPECT_EQ(message.intl.str(), "");
    writeFile(dir / "5.msg", requestHeader());
    EXPECT_FALSE(kw::readStoredMessage(dir / "5.msg", message).gone);
}

TEST(ReadingStoredMessageFailures, RefusedOpeningGivesAccessError) {
    ScratchDir dir;
    writeFile(dir / "5.msg", requestHeader());
    // Unlike a missing file, one that exists but may not be opened ends the run, here with number
    // 5.
    kwtest::injectFault("open", "5.msg", 0, EACCES);
    EXPECT_EQ(5, failureNumberOfReading(dir / "5.msg"));
    kwtest::clearFaults();
}

TEST(ReadingStoredMessageFailures, FailedReadEndsTheRun) {
    ScratchDir dir;
    writeFile(dir / "5.msg", requestHeader());
    // Opening succeeds and the first read fails, so the number is 100 and not the access error of
    // the test above.
    kwtest::injectFault("read", "5.msg", 0, EIO);
    EXPECT_EQ(100, failureNumberOfReading(dir / "5.msg"));
    kwtest::clearFaults();
}

// Reading must open the file for reading alone; an ordinary user would be refused write access
// under mode 0444.
TEST(ReadingStoredMessage, ReadOnlyFileIsReadNormally) {
    ScratchDir dir;
    writeFile(dir / "5.msg", requestHeader() + "\x01INTL 2:50/1 3:100/2\rText\r");
    ::chmod((dir / "5.msg").c_str(), 0444);
    kw::CurrentMessage message;
    kw::readStoredMessage(dir / "5.msg", message);
    EXPECT_EQ("3:100/2.0", kw::senderAddressText(message).str());
}

TEST(ReadingStoredMessage, GivesTheHeaderTextFields) {
    ScratchDir dir;
    writeFile(dir / "1.msg", requestHeader());
    kw::CurrentMessage message;
    kw::readStoredMessage(dir / "1.msg", message);
    EXPECT_EQ("Ivan Petrov", kw::fromUserNameText(message).str());
    EXPECT_EQ("Keywarden", kw::toUserNameText(message).str());
    EXPECT_EQ("OLD,NEW", kw::subjectText(message).str());
    EXPECT_EQ("01 Feb 24  10:20:30", kw::dateTimeText(message).str());
    EXPECT_EQ(3, message.header.timesRead);
    EXPECT_EQ(0xBEEF, message.header.nextReply);
}

// Fills the four text fields to their last byte, leaving no zero byte to end them. The reader has
// to stop at the field width: running on to the next zero would give the date 22 characters, its
// 20 and the "AA" behind it.
TEST(ReadingStoredMessage, TextFieldWithoutZeroByteGivesItsWholeWidth) {
    ScratchDir dir;
    std::string bytes = zeroHeader();
    bytes.replace(at::fromUserName, 36, std::string(36, 'F'));
    bytes.replace(at::toUserName, 36, std::string(36, 'T'));
    bytes.replace(at::subject, 72, std::string(72, 'S'));
    bytes.replace(at::dateTime, 20, std::string(20, 'D'));
    putWord(bytes, at::timesRead, 0x4141); // "AA" right behind the date field
    writeFile(dir / "3.msg", bytes);
    kw::CurrentMessage message;
    kw::readStoredMessage(dir / "3.msg", message);
    EXPECT_EQ(std::string(36, 'F'), kw::fromUserNameText(message).str());
    EXPECT_EQ(std::string(36, 'T'), kw::toUserNameText(message).str());
    EXPECT_EQ(std::string(72, 'S'), kw::subjectText(message).str());
    EXPECT_EQ(std::string(20, 'D'), kw::dateTimeText(message).str());
}

TEST(ReadingStoredMessage, ReplacesEveryFieldOfThePreviousMessage) {
    ScratchDir dir;
    writeFile(dir / "1.msg", requestHeader() +
                                 "\x01INTL 2:50/1 3:100/2\r\x01"
                                 "FMPT 4\r\x01TOPT 5\r\x01MSGID: 3:100/2.4 1\r\x01PID: X\rBody\r");
    writeFile(dir / "2.msg", zeroHeader());
    kw::CurrentMessage message;
    kw::readStoredMessage(dir / "1.msg", message);
    // Reading does not fill these two from the file, so they are set by hand to show that the next
    // read clears them.
    message.answerOrigin = "2:50/1.0";
    message.answerDestination = "3:100/2.4";
    kw::readStoredMessage(dir / "2.msg", message);
    EXPECT_TRUE(message.intl.empty());
    EXPECT_TRUE(message.msgId.empty());
    EXPECT_TRUE(message.pid.empty());
    EXPECT_EQ(0, message.fmpt);
    EXPECT_EQ(0, message.topt);
    EXPECT_TRUE(message.answerOrigin.empty());
    EXPECT_TRUE(message.answerDestination.empty());
    EXPECT_EQ("", kw::fromUserNameText(message).str());
    // With no INTL line the zone is unknown, and the text starts with the bare colon.
    EXPECT_EQ(":0/0.0", kw::senderAddressText(message).str());
}

// Kludges stand both before and after the body, so the reader must keep the first and still
// recognise the second many pieces later.
TEST(ReadingStoredMessage, ReadsPastABodyLargerThanItsBuffer) {
    ScratchDir dir;
    std::string text = "\x01INTL 2:50/1 3:100/2\r\n";
    for (int k = 0; k < 5000; ++k)
        text += "Line number " + std::to_string(k) + "\r\n";
    text += "\x01PID: END\r\n";
    writeFile(dir / "9.msg", requestHeader() + text);
    // Makes sure the text really is larger than 65536 bytes; the 5000 lines alone come to 88890.
    ASSERT_GT(text.size(), 65536u);
    kw::CurrentMessage message;
    kw::readStoredMessage(dir / "9.msg", message);
    EXPECT_EQ("2:50/1 3:100/2", message.intl.str());
    EXPECT_EQ("END", message.pid.str());
}

TEST(ReadingStoredMessage, ReadsPastAHoleOfManyMegabytes) {
    ScratchDir dir;
    // A sparse file: the header, 8 MiB of zero bytes (one line), then a kludge.
    const std::string path = dir / "9.msg";
    writeFile(path, requestHeader());
    // Extends the file to 8388798 bytes without writing them; the added range reads as zeros.
    ASSERT_EQ(0, ::truncate(path.c_str(), 190 + (8 << 20)));
    {
        // The block closes the stream, so the added bytes have reached the file before it is read.
        std::ofstream out(path, std::ios::binary | std::ios::app);
        // The leading CR ends the long line of zeros. Without it the kludge would belong to the
        // part cut off behind 255 characters.
        out << "\r\x01PID: END\r";
    }
    kw::CurrentMessage message;
    EXPECT_TRUE(kw::readStoredMessage(path, message).isMessage);
    EXPECT_EQ("END", message.pid.str());
}

} // namespace
