// SPDX-License-Identifier: MIT
#include "replies/request_decision.h"
#include "text/text_helpers.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using kw::RobotAkaTable;

namespace {

// Each pair is a zone and a full address. The entries keep the order given.
RobotAkaTable akas(std::initializer_list<std::pair<const char*, const char*>> entries) {
    RobotAkaTable table;
    for (const auto& [zone, address] : entries)
        table.entries.push_back({zone, address});
    return table;
}

} // namespace

TEST(RequestRecognition, DestinationMustEqualARobotAddressExactly) {
    // Addresses are compared as text, so "2:5020/9" does not equal "2:5020/9.0" although the
    // missing point would mean 0. Callers have to bring both sides into the same form first.
    const RobotAkaTable robot = akas({{"2", "2:5020/9.0"}, {"1", "1:100/5.1"}});
    struct Case {
        const char* destination;
        bool request;
    };
    const Case cases[] = {
        {"2:5020/9.0", true}, {"1:100/5.1", true},  {"1:100/5.0", false},   {"2:5020/9.1", false},
        {"2:5020/9", false},  {":5020/9.0", false}, {"2:5020/90.0", false}, {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kw::isAddressedToRobot(c.destination, robot), c.request) << c.destination;
    // Without any robot address no message is a request.
    EXPECT_FALSE(kw::isAddressedToRobot("2:5020/9.0", RobotAkaTable{}));
}

TEST(RequestRecognition, SentByRobotWhenTheSenderIsAnyOfItsAddresses) {
    const RobotAkaTable table = akas({{"2", "2:5020/9.0"}, {"1", "1:1/1.5"}});
    EXPECT_TRUE(kw::isSentByRobot("2:5020/9.0", table));
    EXPECT_TRUE(kw::isSentByRobot("1:1/1.5", table));
    // The point counts here too: 1:1/1.0 is not the robot when its address is 1:1/1.5.
    EXPECT_FALSE(kw::isSentByRobot("1:1/1.0", table));
    EXPECT_FALSE(kw::isSentByRobot("2:5020/9.1", table));
    EXPECT_FALSE(kw::isSentByRobot("2:5020/9.0", akas({})));
}

TEST(RequestRecognition, HelpIsTheKeywordInAnyCaseWithNothingAround) {
    // The subject is not trimmed before this comparison, so a space on either side makes it an
    // ordinary subject, which then goes through the password split.
    const std::pair<const char*, bool> cases[] = {
        {"%HELP", true},   {"%help", true},    {"%Help", true}, {"%HELP ", false},
        {" %HELP", false}, {"%HELPME", false}, {"HELP", false}, {"", false},
    };
    for (const auto& [subject, help] : cases)
        EXPECT_EQ(kw::isHelpRequest(subject), help) << "'" << subject << "'";
}

TEST(RequestRecognition, PasswordsSplitAtTheFirstCommaOfTheTrimmedSubject) {
    struct Case {
        const char* subject;
        const char* oldPassword;
        const char* newPassword;
    };
    // Only the outer blanks go, tabs and line ends included; those next to the comma stay with
    // their password. Later commas belong to the new password, so "a,b,c" gives "a" and "b,c".
    // Without a comma the old password is empty and the whole subject is the new one.
    const Case cases[] = {
        {"old,new", "old", "new"},
        {"  old,new  ", "old", "new"},
        {"old ,new", "old ", "new"},
        {"old, new", "old", " new"},
        {"a,b,c", "a", "b,c"},
        {",new", "", "new"},
        {"old,", "old", ""},
        {"lonely", "", "lonely"},
        {"%HELP ", "", "%HELP"},
        {"", "", ""},
        {"\told,new\r\n", "old", "new"},
    };
    for (const Case& c : cases) {
        const kw::Passwords passwords = kw::passwordsFromSubject(c.subject);
        EXPECT_EQ(passwords.oldPassword.str(), c.oldPassword) << "'" << c.subject << "'";
        EXPECT_EQ(passwords.newPassword.str(), c.newPassword) << "'" << c.subject << "'";
    }
}

TEST(RequestRecognition, OldPasswordsCompareThroughTheSystemsUpperCase) {
    struct Case {
        std::string stored;
        std::string given;
        bool matches;
    };
    const Case cases[] = {
        {"SECRET", "secret", true},
        {"SECRET", "Secret", true},
        {"SECRET", "secret ", false},
        // "-" (binkd's "no password"), "!" (no session) and an empty
        // password protect nothing.
        {"", "", false},
        {"-", "-", false},
        {"-", "", false},
        {"", "-", false},
        {"--", "--", true},
        {"!", "!", false},
        {"!", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kw::oldPasswordMatches(c.stored, c.given), c.matches)
            << "stored '" << c.stored << "', given '" << c.given << "'";
}

TEST(RequestRecognition, ANewPasswordMustReadBackWholeAndProtectTheLink) {
    struct Case {
        std::string received;
        bool acceptable;
    };
    const Case cases[] = {
        {"new", true},
        {" new ", true},
        {std::string(20, 'p'), true},
        {"-", false},
        {" - ", false},
        {"--", true},
        {"", false},
        {"  ", false},
        {"two words", false},
        {std::string(21, 'p'), false},
        {"ab\x01", false},
        // What a link's mailer reads otherwise, or cannot type back.
        {"AB,CD", false},
        {",X", false},
        {"AB%CD", false},
        {"AB&CD", false},
        {"AB\"CD", false},
        {"AB\\CD", false},
        {"#AB", false},
        {"!", false},
        {"!AB", false},
        {"AB#!", true},
        {"%HELP", false},
        {"\x82\x8E\x84\x80", false},
        {"AB\x7F", false},
        {"~`'^$()*+-./:;<=", true},
        {">?@[]_{|}09azAZ", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kw::isAcceptableNewPassword(c.received), c.acceptable)
            << "'" << c.received << "'";
}

TEST(RequestRecognition, OnlyACanonicalAddressIsAddedAsANewNode) {
    struct Case {
        const char* address;
        bool canonical;
    };
    const Case cases[] = {
        {"2:5020/1.0", true},
        {"1:0/0.0", true},
        {"65535:65535/65535.65", true},     // 20 characters
        {"65535:65535/65535.655", false},   // 21 characters
        {"65535:65535/65535.65535", false}, // 23 characters
        {"0:5020/1.0", false},
        {"02:5020/1.0", false},
        {"+2:5020/1.0", false},
        {"2:05020/1.0", false},
        {"2:5020/01.0", false},
        {"2:5020/1.00", false},
        {"2:5020/1", false},
        {"2:5020/1.", false},
        {"2:5020/.0", false},
        {":5020/1.0", false},
        {"65536:1/1.0", false},
        {"2:65536/1.0", false},
        {"2:5020/1.0@fidonet", false},
        {"2:5020/1.0 ", false},
        {"2:5020/1.-0", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kw::isCanonicalAddress(kw::ShortText(c.address)), c.canonical) << c.address;
}

// One table for what a message gets: address checks, help, the listed
// sender's cases in their order, the unlisted sender with and without
// ADD_NEW, and the clean-request rule for a change and a new node.
TEST(RequestDecision, EachMessageGetsItsOneOutcome) {
    using Outcome = kw::RequestOutcome;
    struct Case {
        const char* destination;
        const char* sender;
        const char* subject;
        std::optional<const char*> stored;
        bool addNew;
        std::optional<Outcome> outcome; // none: not a request
    };
    const std::vector<Case> cases = {
        {"2:5020/999", "2:5020/1", "OLD,NEW", "OLD", false, std::nullopt},
        {"2:5020/9", "2:5020/9", "OLD,NEW", "OLD", false, std::nullopt},
        {"2:5020/9", "2:5020/1", "%help", std::nullopt, false, Outcome::Help},
        {"2:5020/9", "2:5020/1", "%HELP", "OLD", true, Outcome::Help},
        {"2:5020/9", "2:5020/1", " old,New ", "OLD", false, Outcome::PasswordChange},
        {"2:5020/9", "2:5020/1", "OLD,", "OLD", false, Outcome::BadPassword},
        {"2:5020/9", "2:5020/1\x01", "OLD,NEW", "OLD", false, Outcome::BadPassword},
        {"2:5020/9", "2:5020/1", "WRONG,NEW", "OLD", false, Outcome::BadPassword},
        {"2:5020/9", "2:5020/1", "WRONG,new", "NEW", false, Outcome::CarriedOutChange},
        {"2:5020/9", "2:5020/1", "new", "NEW", false, Outcome::BadPassword},
        {"2:5020/9", "2:5020/1", "new", "NEW", true, Outcome::AddedNode},
        {"2:5020/9", "2:5020/1", "-,NEW", "-", false, Outcome::BadPassword},
        {"2:5020/9", "2:5020/1", "NEW", std::nullopt, false, Outcome::UnlistedAddress},
        {"2:5020/9", "2:5020/1.0", "NEW", std::nullopt, true, Outcome::NewNode},
        {"2:5020/9", "2:5020/1.0", "", std::nullopt, true, Outcome::UnlistedAddress},
        {"2:5020/9", "2:5020/1.0\x01", "NEW", std::nullopt, true, Outcome::UnlistedAddress},
        // A new node needs a canonical address and a password a mailer reads whole.
        {"2:5020/9", "2:5020/1", "NEW", std::nullopt, true, Outcome::UnlistedAddress},
        {"2:5020/9", "02:5020/1.0", "NEW", std::nullopt, true, Outcome::UnlistedAddress},
        {"2:5020/9", "2:5020/1.0", "ANY,,X", std::nullopt, true, Outcome::UnlistedAddress},
        {"2:5020/9", "2:5020/1.0", "%HELP ", std::nullopt, true, Outcome::UnlistedAddress},
        // A listed sender's comma or misread byte is a bad password.
        {"2:5020/9", "2:5020/1.0", "OLD,,NEWPW", "OLD", false, Outcome::BadPassword},
        {"2:5020/9", "2:5020/1.0", "OLD,AB%CD", "OLD", false, Outcome::BadPassword},
        {"2:5020/9", "2:5020/1.0", "OLD,!", "OLD", false, Outcome::BadPassword},
        {"2:5020/9", "2:5020/1.0", "!,NEW", "!", false, Outcome::BadPassword},
    };
    kw::Configuration configuration;
    configuration.robotAkas = akas({{"2", "2:5020/9"}});
    for (const Case& c : cases) {
        configuration.settings.addNew = c.addNew;
        kw::Request request;
        request.senderAddress = kw::ShortText(c.sender);
        request.requestSubject = kw::ShortText(c.subject);
        kw::SecurityTable table;
        if (c.stored)
            kw::appendSecurityEntry(table, request.senderAddress, kw::ShortText(*c.stored));
        const auto decision =
            kw::decideRequest(kw::ShortText(c.destination), request, table, configuration);
        EXPECT_EQ(c.outcome, decision ? std::optional(decision->outcome) : std::nullopt)
            << c.sender << " " << c.subject;
    }
}

// What a decision hands to its effects: the new password as the list takes
// it, and for a change, made now or found made, the sender with the
// addresses that share its password; the sender's entry, whether or not
// the request is answered.
TEST(RequestDecision, CarriesWhatItsEffectsNeed) {
    struct Case {
        const char* subject;
        kw::RequestOutcome outcome;
        const char* newPassword;
        std::vector<std::string> changedAddresses;
    };
    const std::vector<Case> cases = {
        {" old, New ", kw::RequestOutcome::PasswordChange, "New", {"2:5020/1.0", "2:5020/1.1"}},
        {"WRONG,old", kw::RequestOutcome::CarriedOutChange, "old", {"2:5020/1.0", "2:5020/1.1"}},
        {"WRONG,NEW", kw::RequestOutcome::BadPassword, "NEW", {}},
        {"%HELP", kw::RequestOutcome::Help, "", {}},
    };
    kw::Configuration configuration;
    configuration.robotAkas = akas({{"2", "2:5020/9"}});
    kw::SecurityTable table;
    kw::appendSecurityEntry(table, kw::ShortText("2:5020/1.0"), kw::ShortText("OLD"));
    kw::appendSecurityEntry(table, kw::ShortText("2:5020/2.0"), kw::ShortText("OTHER"));
    kw::appendSecurityEntry(table, kw::ShortText("2:5020/1.1"), kw::ShortText("old"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        kw::Request request;
        request.senderAddress = kw::ShortText("2:5020/1.0");
        request.requestSubject = kw::ShortText(c.subject);
        const auto decision =
            kw::decideRequest(kw::ShortText("2:5020/9"), request, table, configuration);
        ASSERT_TRUE(decision);
        EXPECT_EQ(decision->outcome, c.outcome);
        EXPECT_TRUE(decision->senderListed);
        EXPECT_EQ(decision->newPassword.str(), c.newPassword);
        std::vector<std::string> changed;
        for (const kw::ShortText& address : decision->changedAddresses)
            changed.push_back(address.str());
        EXPECT_EQ(changed, c.changedAddresses);
    }
}
