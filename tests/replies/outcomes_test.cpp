// SPDX-License-Identifier: MIT
#include "outcome_node.h"

#include <gtest/gtest.h>

#include "support/command_run.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using kwtest::block;
using kwtest::ExpectedAnswer;
using kwtest::OutcomeNode;
using kwtest::RequestFields;

namespace {

// Everything but the subject keeps its default, which makes the sender 2:5020/1.0 writing to the
// robot at 2:5020/9.
RequestFields request(const std::string& subject) {
    RequestFields fields;
    fields.subject = subject;
    return fields;
}

const std::string deleted = "  " + block + " Message deleted";

// How many console events of a run hold text.
int eventsHolding(const OutcomeNode::Outcome& outcome, const std::string& text) {
    int count = 0;
    for (const std::string& line : outcome.consoleEvents)
        count += line.find(text) != std::string::npos;
    return count;
}

// The names of a directory in the order the file system lists them.
std::vector<std::string> listingOrder(const std::string& directory) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(directory.c_str());
    // Names that begin with a dot are skipped, among them "." and "..". If the directory could not
    // be opened, the loop ends at once and the result is empty.
    while (const dirent* entry = listing ? ::readdir(listing) : nullptr)
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    if (listing)
        ::closedir(listing);
    return names;
}

// The log holds an event's text with one leading space less than the console, so "  $ Found"
// becomes " $ Found". The lines must not be empty, because substr(1) would throw.
std::vector<std::string> logged(const std::vector<std::string>& consoleLines) {
    std::vector<std::string> texts;
    for (const std::string& line : consoleLines)
        texts.push_back(line.substr(1));
    return texts;
}

} // namespace

// Each row's request is 5.msg, beside 3.msg, a message to another node that
// stays: once the request is deleted, 3 is the highest number in use, so
// every answer is 4.msg.
TEST(Outcomes, EachOutcomeReportsDeletesAndAnswersFromItsTemplate) {
    // The answer holds only what differs from the defaults of ExpectedAnswer; the addressee's name
    // is filled in from the request in the loop below.
    struct Case {
        std::string name;
        std::string extraConfig;
        RequestFields request;
        std::vector<std::string> console;
        std::string listAfter;
        ExpectedAnswer answer;
    };
    const std::string list = "2:5020/1.0           OLD\r\n";
    std::vector<Case> cases;
    {
        // The new password is stored in capitals. A line the robot writes pads the address to 21
        // columns, so 2:5020/1.0, with 10 characters, is followed by 11 spaces. The answer's
        // subject stays empty because none is configured for it.
        Case c{"password change", "", request("old,NewPass"), {}, "", {}};
        c.console = {"  $ Found Message from 2:5020/1.0",
                     "  - Password(********) for 2:5020/1.0 has changed to(********)", deleted,
                     "  + Created answer message(4.msg)"};
        c.listAfter = "2:5020/1.0           NEWPASS\r\n";
        c.answer.templateLines = {"Your password has changed.", "Bye."};
        cases.push_back(c);
    }
    {
        // The help word is recognised in small letters too, and the list stays as it was.
        Case c{"help request", "", request("%help"), {}, list, {}};
        c.console = {"  ? Found Help Request from 2:5020/1.0", deleted,
                     "  + Created answer message(4.msg)"};
        c.answer.subject = "Help subject";
        c.answer.templateLines = {"Send OLD,NEW as subject."};
        cases.push_back(c);
    }
    {
        Case c{"bad password", "", request("wrong,new"), {}, list, {}};
        c.console = {"  $ Found Message from 2:5020/1.0",
                     "  - Bad password(********) for 2:5020/1.0", deleted,
                     "  + Created answer message(4.msg)"};
        c.answer.subject = "Bad password subject";
        c.answer.templateLines = {"Wrong password."};
        cases.push_back(c);
    }
    {
        // Node 77 is not in the list and adding is off, so the request is refused and the list is
        // unchanged. The answer's INTL line names the sender first and the robot second.
        RequestFields stranger = request("abc,def");
        stranger.node = 77;
        Case c{"unlisted address", "ADD_NEW=no\r\n", stranger, {}, list, {}};
        c.console = {"  $ Found Message from 2:5020/77.0",
                     "  - Address(2:5020/77.0) not found in CFG", deleted,
                     "  + Created answer message(4.msg)"};
        c.answer.subject = "Not listed subject";
        c.answer.intl = "2:5020/77 2:5020/9";
        c.answer.templateLines = {"You are not listed."};
        cases.push_back(c);
    }
    {
        // For an unlisted sender the text before the comma plays no part: "abc,Def" adds DEF. The
        // sender is point 3, which shows in the stored address and in TOPT, while INTL carries no
        // point.
        RequestFields stranger = request("abc,Def");
        stranger.node = 77;
        stranger.point = 3;
        Case c{"new node from a point", "ADD_NEW=yes\r\n", stranger, {}, "", {}};
        c.console = {"  $ Found Message from 2:5020/77.3",
                     "  ! New password(********) for 2:5020/77.3 has added to CFG", deleted,
                     "  + Created answer message(4.msg)"};
        c.listAfter = list + "2:5020/77.3          DEF\r\n";
        c.answer.subject = "Added subject";
        c.answer.intl = "2:5020/77 2:5020/9";
        c.answer.topt = 3;
        c.answer.templateLines = {"You were added."};
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutcomeNode node(list, c.extraConfig);
        node.writeRequest("5.msg", c.request);
        // A message to another node stays as it is.
        RequestFields other = request("old,NewPass");
        // Its subject would change the password if the robot took the message for its own, so the
        // unchanged list and bytes below show that it looks at the destination.
        other.robotNode = 99;
        const std::string otherBytes = kwtest::requestMessage(other);
        kwtest::writeFile(node.node.netmailDir + "/3.msg", otherBytes);

        const auto outcome = node.run();
        EXPECT_EQ(outcome.exitCode, 0);
        std::vector<std::string> console = c.console;
        console.push_back("= Done, good bye.");
        EXPECT_EQ(outcome.consoleEvents, console);
        // The log tells the same events and differs at its end: "= End." stands in place of the
        // good-bye line, and the closing line follows.
        std::vector<std::string> logTexts = logged(console);
        logTexts.back() = "= End.";
        logTexts.push_back(" " + block + " Log Close");
        EXPECT_EQ(outcome.logEvents, logTexts);
        EXPECT_EQ(kwtest::readFile(node.listPath), c.listAfter);
        // The request is gone, the foreign message is still there, and the answer has the number
        // after it.
        EXPECT_EQ(outcome.netmail, (std::vector<std::string>{"3.msg", "4.msg"}));
        EXPECT_EQ(kwtest::readFile(node.node.netmailDir + "/3.msg"), otherBytes);
        ExpectedAnswer expected = c.answer;
        expected.toName = c.request.fromName;
        kwtest::expectAnswer(node.answer("4.msg"), expected);
    }
}

// The counters and reply links of the request's header appear unchanged in the answer, while the
// addresses are turned round: the robot's 2:5020/9 becomes the origin and the sender's 2:5020/1
// the destination.
TEST(Outcomes, AnswerKeepsTheRequestsCarriedHeaderFields) {
    OutcomeNode node;
    // The request is decoded, given values that differ from one another and encoded again, so a
    // field copied into the wrong place would show.
    kwtest::FtsMessage message = kwtest::decodeMessage(kwtest::requestMessage(request("%HELP")));
    message.timesRead = 4;
    message.cost = 12;
    message.replyTo = 77;
    message.nextReply = 78;
    kwtest::writeFile(node.node.netmailDir + "/9.msg", kwtest::encodeMessage(message));
    ASSERT_EQ(node.run().exitCode, 0);
    // The request was the only message. Once it is deleted the directory is empty, and the first
    // answer there is 2.msg, whatever the number of the request was.
    const auto answer = kwtest::decodeMessage(node.answer("2.msg"));
    EXPECT_EQ(answer.timesRead, 4);
    EXPECT_EQ(answer.cost, 12);
    EXPECT_EQ(answer.replyTo, 77);
    EXPECT_EQ(answer.nextReply, 78);
    EXPECT_EQ(answer.origNet, 5020);
    EXPECT_EQ(answer.origNode, 9);
    EXPECT_EQ(answer.destNet, 5020);
    EXPECT_EQ(answer.destNode, 1);
    EXPECT_EQ(answer.origZone, 2);
    EXPECT_EQ(answer.destZone, 2);
}

TEST(Outcomes, ConsoleAndLogOrderOnOneOutput) {
    // With an empty LOG the log shares standard output with the console, so
    // the order of the two lines of an event shows.
    struct Case {
        std::string name;
        std::string addNew;
        RequestFields fields;
        std::string consoleText;
        bool consoleFirst;
    };
    RequestFields stranger = request("x,newnode");
    stranger.node = 77;
    // The last column says whether the console line of the event comes before its log line. It
    // differs by event: a change and a found message go to the console first, a new node and a bad
    // password to the log first.
    const Case cases[] = {
        {"password change", "ADD_NEW=no\r\n", request("old,new"),
         "- Password(********) for 2:5020/1.0 has changed to(********)", true},
        {"new node", "ADD_NEW=yes\r\n", stranger,
         "! New password(********) for 2:5020/77.0 has added to CFG", false},
        {"bad password", "", request("bad,new"), "- Bad password(********) for 2:5020/1.0", false},
        {"found message", "", request("bad,new"), "$ Found Message from 2:5020/1.0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty LOG comes last in the configuration and so overrides the path set before it.
        OutcomeNode node("2:5020/1.0 OLD\r\n", c.addNew + "LOG=\r\n");
        node.writeRequest("5.msg", c.fields);
        const auto result = node.node.run();
        ASSERT_EQ(result.exitCode, 0);
        const auto lines = kwtest::outputLines(result.output);
        // The number of lines stands for "not found", since no index can reach it; the asserts
        // after the loop rely on that.
        std::size_t consoleAt = lines.size(), logAt = lines.size();
        for (std::size_t k = 0; k < lines.size(); ++k) {
            if (lines[k] == "  " + c.consoleText)
                consoleAt = k;
            // A log line has 24 characters in front of the text, one space before it and a CR at
            // its end; a console line has two spaces and no CR. The size is tested first because
            // substr throws when it starts past the end.
            if (lines[k].size() > 24 && lines[k].substr(24) == " " + c.consoleText + "\r")
                logAt = k;
        }
        ASSERT_LT(consoleAt, lines.size());
        ASSERT_LT(logAt, lines.size());
        EXPECT_EQ(consoleAt < logAt, c.consoleFirst);
    }
}

TEST(Outcomes, LaterRequestsOfARunAreJudgedAgainstTheListAsItNowStands) {
    // The scan takes the files in the order the file system lists them.
    struct Case {
        std::string name;
        std::string first;
        std::string second;
        std::string listAfter;
        int changes;
        int refusals;
    };
    // In the last row the second request names OLD, which the first has already replaced. Its new
    // password is what the list now holds, so it is reported as a change and not refused, and both
    // count. Case makes no difference: "First" and "first" are the same password.
    const Case cases[] = {
        {"the new password opens the next change", "old,first", "first,second",
         "2:5020/1.0           SECOND\r\n", 2, 0},
        {"the replaced password is refused", "old,first", "old,other",
         "2:5020/1.0           FIRST\r\n", 1, 1},
        {"a request sent twice is answered as changed both times", "old,first", "OLD,First",
         "2:5020/1.0           FIRST\r\n", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutcomeNode node;
        node.writeRequest("5.msg", request(c.first));
        node.writeRequest("6.msg", request(c.second));
        // Read after both files exist, because adding a file may change the order in which the
        // directory lists them.
        const std::vector<std::string> order = listingOrder(node.node.netmailDir);
        ASSERT_EQ(order.size(), 2u);
        if (order[0] != "5.msg") { // handled in the other order: swap the subjects
            node.writeRequest("6.msg", request(c.first));
            node.writeRequest("5.msg", request(c.second));
        }
        const auto outcome = node.run();
        ASSERT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(kwtest::readFile(node.listPath), c.listAfter);
        EXPECT_EQ(eventsHolding(outcome, "has changed to"), c.changes);
        EXPECT_EQ(eventsHolding(outcome, "Bad password"), c.refusals);
        // Both requests were deleted and both were answered, the refused one too.
        EXPECT_EQ(outcome.netmail.size(), 2u);
    }
}

TEST(Outcomes, AnswerAddressFollowsTheSendersZone) {
    struct Case {
        std::string name;
        std::string akas;
        RequestFields fields;
        std::string answerAka;
        std::string intl;
    };
    // The sender's zone 3 is neither the zone of 2:5020/9 nor that of the added 1:100/9, so the
    // answer comes from the entry added last.
    RequestFields foreign = request("%HELP");
    foreign.zone = 3;
    foreign.net = 1;
    foreign.node = 1;
    // The request goes to 2:5020/10, the second entry of zone 2. The answer still comes from
    // 2:5020/9: the sender's zone picks the address, not the one the request was sent to.
    RequestFields toSecond = request("%HELP");
    toSecond.robotNode = 10;
    const Case cases[] = {
        {"no zone matches: the last entry", "ROBOT_ADDRESS=1,1:100/9\r\n", foreign, "1:100/9.0",
         "3:1/1 1:100/9"},
        {"two entries of one zone: the first", "ROBOT_ADDRESS=2,2:5020/10\r\n", toSecond,
         "2:5020/9.0", "2:5020/1 2:5020/9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutcomeNode node("2:5020/1.0 OLD\r\n", c.akas);
        node.writeRequest("5.msg", c.fields);
        ASSERT_EQ(node.run().exitCode, 0);
        ExpectedAnswer expected;
        expected.subject = "Help subject";
        expected.intl = c.intl;
        // The chosen address shows in three places of the answer: the INTL line, the MSGID line
        // and the end of the origin line.
        expected.msgIdAddress = c.answerAka;
        expected.templateLines = {"Send OLD,NEW as subject."};
        expected.originLine = " * Origin: Test node (" + c.answerAka + ")";
        kwtest::expectAnswer(node.answer("2.msg"), expected);
    }
}

TEST(Outcomes, TemplatesAndOriginAsTheOperatorWroteThem) {
    struct Case {
        std::string name;
        std::string templateBytes;
        std::string extraConfig;
        std::vector<std::string> lines;
        std::string originLine;
        std::string subject;
    };
    // Longer than the 255 characters the robot takes from a template line. The other 45 are
    // dropped and do not wrap to a line of their own.
    const std::string longLine(300, 'L');
    // LF, CR LF and a CR alone all end a line. A blank line is kept, a last line without an end
    // still counts, and a line end at the close of the template adds no empty line. An empty
    // origin leaves two spaces before the address, one from each side of the missing text.
    const Case cases[] = {
        {"LF line ends",
         "one\ntwo\n\nfour",
         "",
         {"one", "two", "", "four"},
         " * Origin: Test node (2:5020/9.0)",
         "Help subject"},
        {"CR LF and CR line ends",
         "one\r\ntwo\rthree\r\n",
         "",
         {"one", "two", "three"},
         " * Origin: Test node (2:5020/9.0)",
         "Help subject"},
        {"empty template", "", "", {}, " * Origin: Test node (2:5020/9.0)", "Help subject"},
        {"300-character line",
         longLine + "\nnext\n",
         "",
         {std::string(255, 'L'), "next"},
         " * Origin: Test node (2:5020/9.0)",
         "Help subject"},
        {"0x1A ends the template",
         "kept\n\x1Anever\n",
         "",
         {"kept"},
         " * Origin: Test node (2:5020/9.0)",
         "Help subject"},
        {"empty origin and no subject",
         "x\n",
         "ORIGIN=\r\nHELP_ANSWER_SUBJ=\r\n",
         {"x"},
         " * Origin:  (2:5020/9.0)",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutcomeNode node("2:5020/1.0 OLD\r\n", c.extraConfig);
        // Written after the node is set up, so it replaces the standard help template.
        kwtest::writeFile(node.node.robotDir + "/help.txt", c.templateBytes);
        node.writeRequest("5.msg", request("%HELP"));
        ASSERT_EQ(node.run().exitCode, 0);
        ExpectedAnswer expected;
        expected.subject = c.subject;
        expected.templateLines = c.lines;
        expected.originLine = c.originLine;
        kwtest::expectAnswer(node.answer("2.msg"), expected);
    }
}

TEST(Outcomes, MissingTemplateEndsTheRunBeforeTheRequestIsDeleted) {
    // The answer is written whole before its request goes: a request is
    // never deleted unanswered, and the next run answers it.
    for (const std::string subject : {"%HELP", "old,new"}) {
        SCOPED_TRACE(subject);
        OutcomeNode node;
        // Each subject needs a template of its own, so the one that is made to fail has to match
        // the outcome the subject leads to.
        const std::string key = subject == "%HELP" ? "HELP_ANSWER" : "OK_ANSWER";
        const std::string config = kwtest::readFile(node.node.robotDir + "/keyswap.cfg");
        // The line is added behind the standard settings, and the later value of a key wins, so
        // the robot looks for a file that does not exist.
        kwtest::writeFile(node.node.robotDir + "/keyswap.cfg", config + key + "=gone.txt\r\n");
        node.writeRequest("5.msg", request(subject));
        // answer() reads any file of the netmail directory; here it keeps the bytes of the request
        // to compare after the failed run.
        const std::string requestBytes = node.answer("5.msg");
        const auto result = node.node.run();
        EXPECT_EQ(result.exitCode, 2);
        const auto lines = kwtest::outputLines(result.output);
        EXPECT_EQ(lines.back(), "Runtime error 2 at open " + node.node.robotDir + "/gone.txt.");
        // The line before the error must not report a deletion, since the answer has to be
        // complete first.
        EXPECT_NE(lines[lines.size() - 2], deleted);
        EXPECT_EQ(kwtest::fileNames(node.node.netmailDir), std::vector<std::string>{"5.msg"});
        EXPECT_EQ(node.answer("5.msg"), requestBytes);

        // With the template back, the next run answers the request; a
        // change the list already holds is answered as done.
        kwtest::writeFile(node.node.robotDir + "/keyswap.cfg", config);
        const auto next = node.run();
        EXPECT_EQ(next.exitCode, 0);
        EXPECT_EQ(eventsHolding(next, "Bad password"), 0);
        // The request is now answered and deleted. It had been the only message, so the answer is
        // 2.msg.
        EXPECT_EQ(next.netmail, std::vector<std::string>{"2.msg"});
    }
}

TEST(Outcomes, ControlBytesFromAMessageNeverReachTheListOrTheReport) {
    struct Case {
        std::string name;
        RequestFields fields;
        std::string expectedEvent;
    };
    // Taken as it is, the CR would end the password's line in the list and start a new one with
    // the text after it.
    RequestFields listedWithCr = request("old,new\rDefine Security");
    // The literal is split because c and d are hexadecimal digits and would become part of the
    // escape.
    RequestFields listedWithCtrl = request("old,ab\x01"
                                           "cd");
    RequestFields unlisted = request("any,ab\x02"
                                     "cd");
    unlisted.node = 77;
    const Case cases[] = {
        {"listed sender, CR in the new password", listedWithCr,
         "  - Bad password(********) for 2:5020/1.0"},
        {"listed sender, control byte", listedWithCtrl,
         "  - Bad password(********) for 2:5020/1.0"},
        {"unlisted sender with new nodes on", unlisted,
         "  - Address(2:5020/77.0) not found in CFG"},
    };
    const std::string list = "2:5020/1.0           OLD\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Adding is on, so the unlisted sender of the last row is refused for its password alone:
        // with a valid one it would be added.
        OutcomeNode node(list, "ADD_NEW=yes\r\n");
        node.writeRequest("5.msg", c.fields);
        const auto outcome = node.run();
        ASSERT_EQ(outcome.exitCode, 0);
        ASSERT_GE(outcome.consoleEvents.size(), 2u);
        // The first event reports the message found and the second how it was judged. A listed
        // sender gets a bad password, an unlisted one is treated as unlisted.
        EXPECT_EQ(outcome.consoleEvents[1], c.expectedEvent);
        EXPECT_EQ(kwtest::readFile(node.listPath), list);
    }
}

TEST(Outcomes, ControlBytesOfASenderAddressAreShownAsQuestionMarks) {
    // A control byte, and 0x9B: an 8-bit terminal's start of a control sequence.
    for (const std::string zone : {"\x03", "\x9B"}) {
        OutcomeNode node("2:5020/1.0 OLD\r\n", "ADD_NEW=yes\r\n");
        kwtest::FtsMessage message = kwtest::decodeMessage(kwtest::requestMessage(request("a,b")));
        // The text is replaced whole, because the zone has to stand both in INTL, as the second
        // address there, and in MSGID.
        message.text = "\x01INTL 2:5020/9 " + zone + ":5020/1\r\x01MSGID: " + zone +
                       ":5020/1 12345678\rbody\r";
        kwtest::writeFile(node.node.netmailDir + "/5.msg", kwtest::encodeMessage(message));
        const auto outcome = node.run();
        ASSERT_EQ(outcome.exitCode, 0);
        ASSERT_GE(outcome.consoleEvents.size(), 2u);
        // The byte is replaced by a question mark and the rest of the address stays readable. With
        // adding on, such a sender is still refused, and the list keeps its bytes.
        EXPECT_EQ(outcome.consoleEvents[0], "  $ Found Message from ?:5020/1.0");
        EXPECT_EQ(outcome.consoleEvents[1], "  - Address(?:5020/1.0) not found in CFG");
        EXPECT_EQ(kwtest::readFile(node.listPath), "2:5020/1.0 OLD\r\n");
    }
}

// A link's other addresses hold its password: a change from one changes
// all, reported sender first, then in list order; one answer.
TEST(Outcomes, AChangeAlsoChangesTheAddressesThatSharedThePassword) {
    struct Case {
        std::string name;
        std::string list;
        std::string extraConfig;
        std::string listAfter;
    };
    // The addresses are matched by password without regard to case: "old", "OLD" and "Old" are the
    // same. In the Plain list 2:5021/7.0 has a second line with another password, "older", which
    // goes as well, while the comment line and 2:5020/2.0 stay.
    const Case cases[] = {
        {"Plain: every line of theirs goes, new lines at the end, sender first",
         "2:5021/7.0 old\r\n; links\r\n2:5020/1.0 OLD\r\n2:5020/2.0 OTHER\r\n"
         "2:5022/3.0 Old\r\n2:5021/7.0 older\r\n",
         "",
         "; links\r\n2:5020/2.0 OTHER\r\n2:5020/1.0           NEW\r\n"
         "2:5021/7.0           NEW\r\n2:5022/3.0           NEW\r\n"},
        {"Block: their entry lines go, new ones before the closing line, sender first",
         "Define Security\r\n Password 2:5021/7.0 old\r\n Password 2:5020/1.0 OLD\r\n"
         " Password 2:5020/2.0 OTHER\r\n Password 2:5022/3.0 Old\r\nEnd\r\n",
         "CFG_TYPE=binkd\r\n",
         "Define Security\r\n Password 2:5020/2.0 OTHER\r\n Password 2:5020/1.0 NEW\r\n"
         " Password 2:5021/7.0 NEW\r\n Password 2:5022/3.0 NEW\r\nEnd\r\n"},
    };
    // The sender comes first although 2:5021/7.0 stands above it in the list; the other two follow
    // in list order.
    const std::vector<std::string> changed = {
        "  - Password(********) for 2:5020/1.0 has changed to(********)",
        "  - Password(********) for 2:5021/7.0 has changed to(********)",
        "  - Password(********) for 2:5022/3.0 has changed to(********)"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutcomeNode node(c.list, c.extraConfig);
        node.writeRequest("5.msg", request("old,new"));
        auto outcome = node.run();
        ASSERT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(kwtest::readFile(node.listPath), c.listAfter);
        // The found line, three changes and the deletion make at least five events. The three in
        // the middle are compared as a block, so their order counts too.
        ASSERT_GE(outcome.consoleEvents.size(), 5u);
        EXPECT_EQ(std::vector<std::string>(outcome.consoleEvents.begin() + 1,
                                           outcome.consoleEvents.begin() + 4),
                  changed);
        EXPECT_EQ(outcome.netmail.size(), 1u); // one answer, the request gone

        // The same request again finds the change made, and reports it so.
        node.writeRequest("7.msg", request("old,new"));
        outcome = node.run();
        ASSERT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(kwtest::readFile(node.listPath), c.listAfter);
        ASSERT_GE(outcome.consoleEvents.size(), 5u);
        // All three addresses are reported again, although the list now has nothing left to change
        // for this request.
        EXPECT_EQ(std::vector<std::string>(outcome.consoleEvents.begin() + 1,
                                           outcome.consoleEvents.begin() + 4),
                  changed);
        // A later request of the other address is judged by the new password.
        RequestFields aka = request("new,newer");
        aka.net = 5021;
        aka.node = 7;
        node.writeRequest("9.msg", aka);
        outcome = node.run();
        ASSERT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(eventsHolding(outcome, "has changed to"), 3);
    }
}

// Each row is one request against one list. It gives the judgement the console must report and the
// exact bytes of the list afterwards; in a refused row these are the bytes it had before.
TEST(Outcomes, SubjectAndListDecideTheOutcome) {
    struct Case {
        std::string list;
        std::string subject;
        int senderNode;
        std::string config;
        std::string event; // the console line after "$ Found Message from"
        std::string listAfter;
    };
    const std::string changed = "  - Password(********) for 2:5020/1.0 has changed to(********)";
    const std::string refused = "  - Bad password(********) for 2:5020/1.0";
    const std::string added = "  ! New password(********) for 2:5020/77.0 has added to CFG";
    const std::string unlisted = "  - Address(2:5020/77.0) not found in CFG";
    const std::string addedBefore = "  ! New password(********) for 2:5020/1.0 has added to CFG";
    const std::string old = "2:5020/1.0 OLD\r\n";
    // Two spaces follow the address, so the password between them is empty and the x behind them
    // is not taken for it. The row that sends "x,new" shows this.
    const std::string emptyPassword = "Define Security\r\n Password 2:5020/1.0  x\r\nEnd\r\n";
    const std::string noPassword = "Define Security\r\n Password 2:5020/1.0 -\r\nEnd\r\n";
    // Spaces around the new password are dropped, but one before the comma belongs to the old
    // password, so "old ,new" is refused. A new password may have 20 characters and not 21.
    // Without a comma the whole subject is the new password, which can add a node but not change
    // one. Letters above 0x7F are matched without case too: 0x82 equals 0x90, and 0x83 and 0x85
    // equal A, while 0x82 does not equal E.
    const Case cases[] = {
        {old, "Old,new", 1, "", changed, "2:5020/1.0           NEW\r\n"},
        {old, "old ,new", 1, "", refused, old},
        {old, "old, new", 1, "", changed, "2:5020/1.0           NEW\r\n"},
        // A comma in the new password would end binkd's session password.
        {old, "old,a,b", 1, "", refused, old},
        {old, "x,a,b", 77, "ADD_NEW=yes\r\n", unlisted, old},
        {old, ",new", 1, "", refused, old},
        // A line without a space has no address: the sender is not listed.
        {"2:5020/1.0\r\n", ",new", 1, "", "  - Address(2:5020/1.0) not found in CFG",
         "2:5020/1.0\r\n"},
        // An empty stored password (two spaces in a Block entry) or binkd's
        // "-" protects nothing: no old password matches it.
        {emptyPassword, ",new", 1, "CFG_TYPE=binkd\r\n", refused, emptyPassword},
        {emptyPassword, "lonely", 1, "CFG_TYPE=binkd\r\n", refused, emptyPassword},
        {emptyPassword, "x,new", 1, "CFG_TYPE=binkd\r\n", refused, emptyPassword},
        {noPassword, "-,new", 1, "CFG_TYPE=binkd\r\n", refused, noPassword},
        {noPassword, ",new", 1, "CFG_TYPE=binkd\r\n", refused, noPassword},
        {noPassword, "lonely", 1, "CFG_TYPE=binkd\r\n", refused, noPassword},
        {"2:5020/1.0 -\r\n", "-,new", 1, "", refused, "2:5020/1.0 -\r\n"},
        // "-" as the new password would leave the link unprotected.
        {old, "old,-", 1, "", refused, old},
        {old, "old, - ", 1, "", refused, old},
        {old, "-", 77, "ADD_NEW=yes\r\n", unlisted, old},
        {old, "x,-", 77, "ADD_NEW=yes\r\n", unlisted, old},
        {old, "lonely", 1, "", refused, old},
        {"2:5020/1.0 CAF\x90\r\n", "caf\x82,x", 1, "", changed, "2:5020/1.0           X\r\n"},
        {"2:5020/1.0 PAPA\r\n", "p\x83p\x85,x", 1, "", changed, "2:5020/1.0           X\r\n"},
        {"2:5020/1.0 CAFE\r\n", "caf\x82,x", 1, "", refused, "2:5020/1.0 CAFE\r\n"},
        {old, "lonely", 77, "ADD_NEW=yes\r\n", added, old + "2:5020/77.0          LONELY\r\n"},
        {old, " a , b ", 77, "ADD_NEW=yes\r\n", added, old + "2:5020/77.0          B\r\n"},
        // Not help (a blank follows), and "%" is no password byte.
        {old, "%HELP ", 77, "ADD_NEW=yes\r\n", unlisted, old},
        // A new password the list could not hold back whole is refused.
        {old, "old,", 1, "", refused, old},
        {old, "old,  ", 1, "", refused, old},
        {old, "old,two words", 1, "", refused, old},
        {old, "old," + std::string(21, 'p'), 1, "", refused, old},
        {old, "old," + std::string(20, 'p'), 1, "", changed,
         "2:5020/1.0           " + std::string(20, 'P') + "\r\n"},
        {old, "x,", 77, "ADD_NEW=yes\r\n", unlisted, old},
        {old, "x,two words", 77, "ADD_NEW=yes\r\n", unlisted, old},
        {old, "x," + std::string(21, 'p'), 77, "ADD_NEW=yes\r\n", unlisted, old},
        {emptyPassword, "x,", 1, "CFG_TYPE=binkd\r\n", refused, emptyPassword},
        // A change the list already holds is answered as done, the list untouched.
        {"2:5020/1.0 NEW\r\n", "old,new", 1, "", changed, "2:5020/1.0 NEW\r\n"},
        {"2:5020/1.0 NEW\r\n", "stale, New ", 1, "", changed, "2:5020/1.0 NEW\r\n"},
        {"2:5020/1.0 NEW\r\n", "new", 1, "", refused, "2:5020/1.0 NEW\r\n"},
        {"2:5020/1.0 NEW\r\n", "old,newer", 1, "", refused, "2:5020/1.0 NEW\r\n"},
        {"2:5020/1.0 NEW\r\n", "old,n ew", 1, "", refused, "2:5020/1.0 NEW\r\n"},
        // With ADD_NEW, a node already added with the password its request
        // asks for (a rerun after a run stopped before the deletion) is
        // answered as added, the list untouched.
        {"2:5020/1.0 NEW\r\n", " New ", 1, "ADD_NEW=yes\r\n", addedBefore, "2:5020/1.0 NEW\r\n"},
        {"2:5020/1.0 NEW\r\n", "newer", 1, "ADD_NEW=yes\r\n", refused, "2:5020/1.0 NEW\r\n"},
        // Whatever stands behind a 0x1A in the list stays there.
        {old + "\x1A" + "2:5020/2.0 X\r\n", "old,new", 1, "", changed,
         std::string("2:5020/1.0           NEW\r\n\x1A") + "2:5020/2.0 X\r\n"},
        {old + "\x1A" + std::string(200, 'z') + "\r\n", "x,pw", 77, "ADD_NEW=yes\r\n", added,
         old + "2:5020/77.0          PW\r\n\x1A" + std::string(200, 'z') + "\r\n"},
    };
    for (const Case& c : cases) {
        // The rows have no names, so the subject and the list identify the one that fails.
        SCOPED_TRACE("subject '" + c.subject + "', list '" + c.list + "'");
        OutcomeNode node(c.list, c.config);
        RequestFields fields = request(c.subject);
        // Node 1 is in the lists, node 77 is not, so this number decides between a change and an
        // addition.
        fields.node = c.senderNode;
        node.writeRequest("5.msg", fields);
        const auto outcome = node.run();
        ASSERT_EQ(outcome.exitCode, 0);
        ASSERT_GE(outcome.consoleEvents.size(), 2u);
        // The event before this one reports the message found and has the same form for all rows.
        EXPECT_EQ(outcome.consoleEvents[1], c.event);
        EXPECT_EQ(kwtest::readFile(node.listPath), c.listAfter);
    }
}

TEST(Outcomes, AMessageFromTheRobotsOwnAddressIsNeverARequest) {
    // An answer the robot wrote to itself, from its main address or an AKA,
    // to either of them: whatever the subject, it stays as it is, unreported.
    struct Case {
        std::string name;
        int zone, net, node, point;
        int robotZone, robotNet, robotNode;
        std::string subject;
    };
    // With adding on, "x,new" or "new" from an unlisted address would otherwise enter the robot in
    // its own list, and the answer to itself would be one more request for the next run. The rows
    // cover the main address and the AKA on either side.
    const Case cases[] = {
        {"main address to itself, new nodes on", 2, 5020, 9, 0, 2, 5020, 9, "x,new"},
        {"main address, help", 2, 5020, 9, 0, 2, 5020, 9, "%HELP"},
        {"AKA to the main address", 1, 1, 1, 0, 2, 5020, 9, "new"},
        {"main address to the AKA", 2, 5020, 9, 0, 1, 1, 1, ""},
    };
    const std::string list = "2:5020/1.0 OLD\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutcomeNode node(list, "ADD_NEW=yes\r\nROBOT_ADDRESS=1,1:1/1\r\n");
        RequestFields fields = request(c.subject);
        fields.zone = c.zone;
        fields.net = c.net;
        fields.node = c.node;
        fields.point = c.point;
        fields.robotZone = c.robotZone;
        fields.robotNet = c.robotNet;
        fields.robotNode = c.robotNode;
        node.writeRequest("5.msg", fields);
        // The message is compared byte for byte after the run, so a changed header would show too.
        const std::string before = node.answer("5.msg");
        const auto outcome = node.run();
        EXPECT_EQ(outcome.exitCode, 0);
        // There is not even a line saying that a message was found; the run goes straight to its
        // end.
        EXPECT_EQ(outcome.consoleEvents, std::vector<std::string>{"= Done, good bye."});
        EXPECT_EQ(outcome.logEvents,
                  (std::vector<std::string>{"= End.", " " + block + " Log Close"}));
        EXPECT_EQ(outcome.netmail, std::vector<std::string>{"5.msg"});
        EXPECT_EQ(node.answer("5.msg"), before);
        EXPECT_EQ(kwtest::readFile(node.listPath), list);
    }
}

TEST(Outcomes, ATemplateOrConfigurationThatIsNoRegularFileIsRefusedWithoutWaiting) {
    // A FIFO would hang the run for good while it holds the run lock; the
    // run is bounded here so that such a wait fails the test.
    struct Case {
        std::string name;
        std::string file; // in the robot directory
        std::string kind; // "fifo", "directory" or "device"
    };
    // The configuration has no device row. The template rows reach the check only because the help
    // request needs help.txt for its answer.
    const Case cases[] = {
        {"FIFO template", "help.txt", "fifo"},
        {"directory template", "help.txt", "directory"},
        {"device template", "help.txt", "device"},
        {"FIFO configuration", "keyswap.cfg", "fifo"},
        {"directory configuration", "keyswap.cfg", "directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutcomeNode node;
        node.writeRequest("5.msg", request("%HELP"));
        const std::string requestBytes = node.answer("5.msg");
        const std::string path = node.node.robotDir + "/" + c.file;
        // The node was set up with a regular file under this name, which has to go before
        // something else can take its place.
        ASSERT_EQ(::unlink(path.c_str()), 0);
        if (c.kind == "fifo")
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        else if (c.kind == "directory")
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        else
            ASSERT_EQ(::symlink("/dev/null", path.c_str()), 0);
        kwtest::CommandSetup setup;
        setup.workingDirectory = node.node.root.path;
        // If the robot waits, timeout ends it after 20 seconds and returns 124, which fails the
        // check for 5 instead of hanging the tests.
        const auto result =
            kwtest::runCommand({"/usr/bin/timeout", "20", node.node.program}, setup);
        EXPECT_EQ(result.exitCode, 5);
        const auto lines = kwtest::outputLines(result.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Runtime error 5 at open " + path + ".");
        // The request is still there unchanged and no answer was begun, so a later run can answer
        // it.
        EXPECT_EQ(kwtest::fileNames(node.node.netmailDir), std::vector<std::string>{"5.msg"});
        EXPECT_EQ(node.answer("5.msg"), requestBytes);
    }
}

TEST(Outcomes, AHardLinkedListIsNeitherReplacedNorIsTheRequestTouched) {
    // A rename would leave the mailer's other name with the old passwords.
    struct Case {
        std::string subject;
        int senderNode;
    };
    // One request changes a listed node and one adds a new node, since both would write the list.
    const Case cases[] = {{"old,new", 1}, {"new", 77}};
    const std::string list = "2:5020/1.0           OLD\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        OutcomeNode node(list, "ADD_NEW=yes\r\n");
        const std::string otherName = node.node.root.path + "/binkd.passwords";
        // Gives the list a second name for the same file, so its link count is 2 when the robot
        // comes to write it.
        ASSERT_EQ(::link(node.listPath.c_str(), otherName.c_str()), 0);
        RequestFields fields = request(c.subject);
        fields.node = c.senderNode;
        node.writeRequest("5.msg", fields);
        const std::string requestBytes = node.answer("5.msg");
        const auto result = node.node.run();
        EXPECT_EQ(result.exitCode, 5);
        const auto lines = kwtest::outputLines(result.output);
        ASSERT_FALSE(lines.empty());
        // The error names the list and not the request, and the run ends there instead of
        // reporting the request as refused.
        EXPECT_EQ(lines.back(), "Runtime error 5 at keep links of " + node.listPath + ".");
        EXPECT_EQ(kwtest::readFile(node.listPath), list);
        // Both names still show the old list, and the request waits unchanged, so nothing is lost
        // by the stop.
        EXPECT_EQ(kwtest::readFile(otherName), list);
        EXPECT_EQ(kwtest::fileNames(node.node.netmailDir), std::vector<std::string>{"5.msg"});
        EXPECT_EQ(node.answer("5.msg"), requestBytes);
    }
}

TEST(Outcomes, TheNextRunFindsThePasswordJustGivenAndTheListsOwnLineEnds) {
    // Two runs of the real robot: the change of the first must be what the
    // second finds, in a Block section holding the sender twice and in
    // binkd's LF list; lines the robot writes follow the list's line ends.
    struct Case {
        std::string name;
        std::string list;
        std::string config;
        std::string listAfterBoth;
    };
    // In the Block row the first change has to remove both entries of the sender: were OLDER left
    // behind, the list would hold two passwords for one address. In the last row the list has no
    // line end of its own, and the line written gets an LF.
    const Case cases[] = {
        {"Block section holding the sender twice",
         "Define Security\r\n Password 2:5020/1.0 OLD\r\n Password 2:5020/2.0 B\r\n"
         " Password 2:5020/1.0 OLDER\r\nEnd\r\n",
         "CFG_TYPE=binkd\r\n",
         "Define Security\r\n Password 2:5020/2.0 B\r\n Password 2:5020/1.0 NEWER\r\nEnd\r\n"},
        {"Plain list with LF line ends", "2:5020/2.0 B\n2:5020/1.0 OLD\n", "",
         "2:5020/2.0 B\n2:5020/1.0           NEWER\n"},
        {"Plain list of one line without line end", "2:5020/1.0 OLD", "",
         "2:5020/1.0           NEWER\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutcomeNode node(c.list, c.config);
        node.writeRequest("5.msg", request("old,new"));
        const auto first = node.run();
        ASSERT_EQ(first.exitCode, 0);
        EXPECT_EQ(eventsHolding(first, "has changed to"), 1);
        // The old password of this request is the new one of the first, so it is accepted only if
        // the second run reads what the first wrote.
        node.writeRequest("6.msg", request("new,newer"));
        const auto second = node.run();
        ASSERT_EQ(second.exitCode, 0);
        EXPECT_EQ(eventsHolding(second, "has changed to"), 1);
        // A refusal here would mean that the second run found a password other than NEW for the
        // sender.
        EXPECT_EQ(eventsHolding(second, "Bad password"), 0);
        // Compared after both runs, so the bytes also show that neither run left a second line for
        // the sender or changed the line ends.
        EXPECT_EQ(kwtest::readFile(node.listPath), c.listAfterBoth);
    }
}

TEST(Outcomes, ANewNodeInAnLfOrEmptyListGetsAnLfLine) {
    // binkd would take a CR as part of the password and lock the link out.
    const struct {
        std::string list;
        std::string listAfter;
    } cases[] = {
        {"", "2:5020/77.0          PW\n"},
        {"2:5020/1.0 OLD\n", "2:5020/1.0 OLD\n2:5020/77.0          PW\n"},
        {"2:5020/1.0 OLD\r\n", "2:5020/1.0 OLD\r\n2:5020/77.0          PW\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("list '" + c.list + "'");
        OutcomeNode node(c.list, "ADD_NEW=yes\r\n");
        // The old password "x" plays no part for an unlisted sender; "pw" is stored in capitals.
        RequestFields fields = request("x,pw");
        fields.node = 77;
        node.writeRequest("5.msg", fields);
        const auto outcome = node.run();
        ASSERT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(eventsHolding(outcome, "has added to CFG"), 1);
        EXPECT_EQ(kwtest::readFile(node.listPath), c.listAfter);
    }
}
