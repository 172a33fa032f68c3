/*
 * Checks that a request decoded into a CurrentMessage can be turned into its answer in place. The
 * address setters take address texts and fill the INTL text, the header's net, node, zone and
 * point words and the two point kludge values, while the text setters fill fixed-width header
 * fields. Fields without a setter call keep the request's values. Each test starts from a fresh
 * request, calls the setters and looks at the fields or at the texts read back from them.
 */
#include "message_fixtures.h"
#include "msgstore/answer_setters.h"
#include "msgstore/current_message.h"
#include "msgstore/stored_message_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kwtest;

// A request from 2:100/2.5 to 2:50/1.0 as a tosser stores it.
kw::CurrentMessage requestMessage(const std::string& text = "\x01INTL 2:50/1 2:100/2\r\x01"
                                                            "FMPT 5\rOld,New\r") {
    // The default text breaks its literal before FMPT because a hex escape takes in all hex digits
    // that follow: \x01F would be read as one character.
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
    // INTL names the destination first and carries no points. Those go to fmpt and topt, so the
    // request's FMPT 5 has to become 0 here while 5 moves to topt.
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
    // Zone 3 differs from the zone 2 of the request, so a destZone simply left over from the
    // request would be noticed.
    kw::setAnswerDestination(message, "3:100/2.5");
    EXPECT_EQ(3, message.header.destZone);
    EXPECT_EQ(2, message.header.origZone);
    EXPECT_EQ(5, message.header.destPoint);
    EXPECT_EQ(0, message.header.origPoint);
    // No setter writes these four; the values are those of the request's header.
    EXPECT_EQ(3, message.header.timesRead);
    EXPECT_EQ(7, message.header.cost);
    EXPECT_EQ(0x1234, message.header.replyTo);
    EXPECT_EQ(0xBEEF, message.header.nextReply);
}

TEST(AnswerAddresses, RequestWithoutIntlGetsAFullIntl) {
    kw::CurrentMessage message = requestMessage("Old,New\r");
    ASSERT_TRUE(message.intl.empty());
    const kw::ShortText sender = kw::senderAddressText(message);
    // The header words used here give net and node but no zone, so the text starts with a bare
    // colon.
    ASSERT_EQ(":100/2.0", sender.str());
    kw::setAnswerOrigin(message, "2:50/1.0");
    // The missing zone comes from the origin: ":100/2.0" answered from 2:50 becomes 2:100/2.
    kw::setAnswerDestination(message, sender);
    EXPECT_EQ("2:100/2 2:50/1", message.intl.str());
    EXPECT_EQ(2, message.header.destZone);
    EXPECT_EQ("2:100/2.0", kw::destinationAddressText(message).str());
}

TEST(AnswerAddresses, OrderOfTheSettersDoesNotMatter) {
    kw::CurrentMessage originFirst = requestMessage("");
    kw::setAnswerOrigin(originFirst, "2:50/1.0");
    kw::setAnswerDestination(originFirst, ":100/2.3");
    // With the destination set first there is no origin zone to borrow yet, so setAnswerOrigin has
    // to complete the destination afterwards.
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
    // The whole INTL text expected, destination and origin.
    const char* intl;
    std::uint16_t net;
    std::uint16_t node;
    std::uint16_t point;
    // Expected in header.destZone; INTL may carry a zone word that is not this number.
    std::uint16_t zone;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the
// struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const DestinationCase& c) {
    return out << c.name;
}

// Parts that are not numbers have fixed results: net "ab" and point "x" give 1, zone "fido" gives
// 0, and INTL keeps the words as written. The origin's zone steps in only where the zone is
// absent, which is why "fido" does not become 2. LargeNumbers goes past 32767, so the words have
// to be unsigned.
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
    // The point is held twice, in topt for the kludge line and in the header word, and the two
    // must agree.
    EXPECT_EQ(c.point, message.topt);
    EXPECT_EQ(c.point, message.header.destPoint);
    EXPECT_EQ(c.zone, message.header.destZone);
}

INSTANTIATE_TEST_SUITE_P(Addresses, AnswerDestination, ::testing::ValuesIn(destinationCases),
                         CaseName());

TEST(AnswerAddresses, OriginWithPointGoesToFmpt) {
    kw::CurrentMessage message = requestMessage();
    // The robot's own point 9 has to replace the 5 that the request's FMPT left in fmpt.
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
        // Ten characters in a field of 36 give the text, one zero byte and 25 spaces. The text
        // must be shorter than width, or the unsigned subtraction wraps around.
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
    // The last byte is kept for the zero: 35 of 40 characters fit the names, 71 of 80 the subject
    // and 19 of 40 the date.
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
    // Spaces after the zero byte show that the whole field is rewritten, leaving nothing of the
    // request's subject behind it.
    EXPECT_EQ(std::string(1, '\0') + std::string(71, ' '), fieldBytes(message.header.subject, 72));
    EXPECT_EQ("", kw::subjectText(message).str());
}

TEST(AnswerAttribute, IsPrivateKillSentLocal) {
    EXPECT_EQ(0x0001 | 0x0080 | 0x0100, kw::answerAttribute);
    kw::CurrentMessage message = requestMessage();
    kw::setAttribute(message, kw::answerAttribute);
    // 1 + 128 + 256 = 385.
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
