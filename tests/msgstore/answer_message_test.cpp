// SPDX-License-Identifier: MIT
#include "answer_fixtures.h"
#include "msgstore/answer_message.h"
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

std::string spaced(const std::string& text, std::size_t width) {
    return text + std::string(1, '\0') + std::string(width - text.size() - 1, ' ');
}

TEST(BeginAnswer, WritesTheExactHeaderAndFourKludgeLines) {
    const kw::CurrentMessage message = answerToRequest();
    kw::SerialGenerator serials{0};
    const kw::AnswerMessage answer = kw::beginAnswer(message, serials);

    std::string header = requestHeader();
    header.replace(at::fromUserName, 36, spaced("Keywarden", 36));
    header.replace(at::toUserName, 36, spaced("Ivan Petrov", 36));
    header.replace(at::subject, 72, spaced("", 72));
    header.replace(at::dateTime, 20, spaced("15 Mar 24  12:34:56", 20));
    putWord(header, at::origNet, 50);
    putWord(header, at::origNode, 1);
    putWord(header, at::destNet, 100);
    putWord(header, at::destNode, 2);
    putWord(header, at::destZone, 2);
    putWord(header, at::origZone, 2);
    putWord(header, at::destPoint, 5);
    putWord(header, at::origPoint, 0);
    putWord(header, at::attribute, 385);
    // timesRead 3, cost 7, replyTo 0x1234 and nextReply 0xBEEF stay the request's.
    const std::string kludges = "\x01INTL 2:100/2 2:50/1\r\n"
                                "\x01MSGID: 2:50/1.0 00d34b42\r\n"
                                "\x01"
                                "FMPT 0\r\n"
                                "\x01TOPT 5\r\n";
    EXPECT_EQ(header + kludges, answer.bytes);
}

TEST(BeginAnswer, WritesZeroPointsAndTheFullIntlForARequestWithoutIntl) {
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
    kw::AnswerMessage answer;
    kw::appendAnswerLine(answer, "Hello");
    kw::appendAnswerLine(answer, "");
    kw::appendAnswerLine(answer, "--- KWD");
    EXPECT_EQ("Hello\r\n\r\n--- KWD\r\n", answer.bytes);
}

TEST(AnswerRoundTrip, ReadsBackWhatWasWritten) {
    ScratchDir dir;
    writeFile(dir / "12.msg", requestHeader() + requestText);
    kw::CurrentMessage message;
    kw::readStoredMessage(dir / "12.msg", message);
    const kw::ShortText sender = kw::senderAddressText(message);
    ASSERT_EQ("2:100/2.5", sender.str());

    kw::setAnswerOrigin(message, "2:50/1.0");
    kw::setFromUserName(message, "Keywarden");
    kw::setAnswerDestination(message, sender);
    kw::setToUserName(message, "Ivan Petrov");
    kw::setSubject(message, "Password changed");
    kw::setAttribute(message, kw::answerAttribute);
    kw::setDateTime(message, "15 Mar 24  12:34:56");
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
    kw::SerialGenerator sameSerials{0x12345678};
    EXPECT_EQ(kw::upperText("2:50/1.0 " + kw::nextSerial(sameSerials)).str(), readBack.msgId.str());
    EXPECT_TRUE(readFile(dir / name.str())
                    .ends_with("\x01TOPT 5\r\nYour password is changed.\r\n--- KWD\r\n"));
    EXPECT_EQ(385, readBack.header.attribute);
    EXPECT_EQ(2, readBack.header.destZone);
    EXPECT_EQ(2, readBack.header.origZone);
    EXPECT_EQ(5, readBack.header.destPoint);
    EXPECT_EQ(0, readBack.header.origPoint);
    EXPECT_EQ(0x1234, readBack.header.replyTo);
}

// The setters that build the answer's header on top of the request.

// A request from 2:100/2.5 to 2:50/1.0 as a tosser stores it.
kw::CurrentMessage requestMessage(const std::string& text = "\x01INTL 2:50/1 2:100/2\r\x01"
                                                            "FMPT 5\rOld,New\r") {
    kw::CurrentMessage message;
    kw::decodeStoredMessage(requestHeader() + text, message);
    return message;
}

std::string fieldBytes(const unsigned char* field, std::size_t width) {
    return std::string(reinterpret_cast<const char*>(field), width);
}

TEST(AnswerAddresses, FromRobotToSenderGiveIntlNetsNodesAndPoints) {
    kw::CurrentMessage message = requestMessage();
    kw::setAnswerOrigin(message, "2:50/1.0");
    kw::setAnswerDestination(message, "2:100/2.5");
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
    kw::setAnswerDestination(message, "3:100/2.5");
    EXPECT_EQ(3, message.header.destZone);
    EXPECT_EQ(2, message.header.origZone);
    EXPECT_EQ(5, message.header.destPoint);
    EXPECT_EQ(0, message.header.origPoint);
    EXPECT_EQ(3, message.header.timesRead);
    EXPECT_EQ(7, message.header.cost);
    EXPECT_EQ(0x1234, message.header.replyTo);
    EXPECT_EQ(0xBEEF, message.header.nextReply);
}

TEST(AnswerAddresses, RequestWithoutIntlGetsAFullIntl) {
    kw::CurrentMessage message = requestMessage("Old,New\r");
    ASSERT_TRUE(message.intl.empty());
    const kw::ShortText sender = kw::senderAddressText(message);
    ASSERT_EQ(":100/2.0", sender.str());
    kw::setAnswerOrigin(message, "2:50/1.0");
    kw::setAnswerDestination(message, sender);
    EXPECT_EQ("2:100/2 2:50/1", message.intl.str());
    EXPECT_EQ(2, message.header.destZone);
    EXPECT_EQ("2:100/2.0", kw::destinationAddressText(message).str());
}

TEST(AnswerAddresses, OrderOfTheSettersDoesNotMatter) {
    kw::CurrentMessage originFirst = requestMessage("");
    kw::setAnswerOrigin(originFirst, "2:50/1.0");
    kw::setAnswerDestination(originFirst, ":100/2.3");
    kw::CurrentMessage destinationFirst = requestMessage("");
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
    std::uint16_t net;
    std::uint16_t node;
    std::uint16_t point;
    std::uint16_t zone;
};

std::ostream& operator<<(std::ostream& out, const DestinationCase& c) {
    return out << c.name;
}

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
    kw::setDateTime(message, "01 Feb 24 ");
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
    const std::string eighty = forty + forty;
    kw::CurrentMessage message = requestMessage();
    kw::setFromUserName(message, forty);
    kw::setToUserName(message, forty);
    kw::setSubject(message, eighty);
    kw::setDateTime(message, forty);
    EXPECT_EQ(forty.substr(0, 35) + std::string(1, '\0'),
              fieldBytes(message.header.fromUserName, 36));
    EXPECT_EQ(forty.substr(0, 35) + std::string(1, '\0'),
              fieldBytes(message.header.toUserName, 36));
    EXPECT_EQ(eighty.substr(0, 71) + std::string(1, '\0'), fieldBytes(message.header.subject, 72));
    EXPECT_EQ(forty.substr(0, 19) + std::string(1, '\0'), fieldBytes(message.header.dateTime, 20));
    EXPECT_EQ(forty.substr(0, 35), kw::fromUserNameText(message).str());
}

TEST(AnswerTextFields, EmptySubjectIsAZeroByteAndSpaces) {
    kw::CurrentMessage message = requestMessage();
    kw::setSubject(message, "");
    EXPECT_EQ(std::string(1, '\0') + std::string(71, ' '), fieldBytes(message.header.subject, 72));
    EXPECT_EQ("", kw::subjectText(message).str());
}

TEST(AnswerAttribute, IsPrivateKillSentLocal) {
    EXPECT_EQ(0x0001 | 0x0080 | 0x0100, kw::answerAttribute);
    kw::CurrentMessage message = requestMessage();
    kw::setAttribute(message, kw::answerAttribute);
    EXPECT_EQ(385, message.header.attribute);
}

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
} // namespace
