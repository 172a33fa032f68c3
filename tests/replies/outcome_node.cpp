// SPDX-License-Identifier: MIT
#include "outcome_node.h"

#include <gtest/gtest.h>

#include <regex>

namespace kwtest {

// Writes the list, the templates and then the configuration that names them. The extra lines come
// last, so a test can override a setting above, such as the help subject, or add a further
// ROBOT_ADDRESS. No subject is set for the answer to a change, so that answer has an empty one.
OutcomeNode::OutcomeNode(const std::string& list, const std::string& extraConfig) {
    writeFile(listPath, list);
    writeFile(node.robotDir + "/help.txt", "Send OLD,NEW as subject.\n");
    writeFile(node.robotDir + "/ok.txt", okTemplate);
    writeFile(node.robotDir + "/badaddr.txt", "You are not listed.\n");
    writeFile(node.robotDir + "/badpass.txt", "Wrong password.\n");
    writeFile(node.robotDir + "/newaddr.txt", "You were added.\n");
    node.writeConfig(node.standardConfig(listPath, "CFG_TYPE=MAIL\r\n"
                                                   "ROBOT_ADDRESS=2,2:5020/9\r\n"
                                                   "ANSWER_NAME=Keywarden Robot\r\n"
                                                   "ORIGIN=Test node\r\n"
                                                   "HELP_ANSWER=help.txt\r\n"
                                                   "HELP_ANSWER_SUBJ=Help subject\r\n"
                                                   "OK_ANSWER=ok.txt\r\n"
                                                   "BAD_ADDRESS=badaddr.txt\r\n"
                                                   "BAD_ADDRESS_SUBJ=Not listed subject\r\n"
                                                   "BAD_PASSWORD=badpass.txt\r\n"
                                                   "BAD_PASSWORD_SUBJ=Bad password subject\r\n"
                                                   "NEW_ADDRESS=newaddr.txt\r\n"
                                                   "NEW_ADDRESS_SUBJ=Added subject\r\n" +
                                                       extraConfig));
}

// Writing a name a second time replaces that request, which lets a test swap the subjects of two
// files.
void OutcomeNode::writeRequest(const std::string& name, const RequestFields& fields) const {
    writeFile(node.netmailDir + "/" + name, requestMessage(fields));
}

// Runs the robot once and keeps what it reported after the start-up lines, together with the files
// left in the netmail directory. The node stays as the run left it, so a test can run it again.
OutcomeNode::Outcome OutcomeNode::run() const {
    Outcome outcome;
    const ProcessResult result = node.run();
    outcome.exitCode = result.exitCode;
    const std::string readingNetmail = " " + block + " Reading Netmail:";
    // The flag is set after the line has been looked at, so the marker itself is left out. If the
    // run ends before the marker, the events stay empty.
    bool after = false;
    for (const std::string& line : outputLines(result.output)) {
        if (after)
            outcome.consoleEvents.push_back(line);
        after = after || line == readingNetmail;
    }
    // There may be no file at this path, as when a test sets LOG to nothing or moves it; the log
    // events are then empty.
    if (exists(node.logPath)) {
        after = false;
        // Several runs of one node share a log, so the lines are cut down to the last run before
        // the marker is looked for.
        for (const std::string& text : loggedTexts(lastRunLines(readFile(node.logPath)))) {
            if (after)
                outcome.logEvents.push_back(text);
            after = after || text == readingNetmail;
        }
    }
    outcome.netmail = fileNames(node.netmailDir);
    return outcome;
}

// A failed ASSERT in here leaves only this function; the test that called it goes on.
void expectAnswer(const std::string& bytes, const ExpectedAnswer& expected) {
    // The fixed header of a stored message is 190 bytes long. The fields below are read from it by
    // their offsets, so a shorter file must stop here.
    ASSERT_GE(bytes.size(), 190u);
    const FtsMessage answer = decodeMessage(bytes);
    EXPECT_EQ(answer.fromUserName, expected.fromName);
    EXPECT_EQ(answer.toUserName, expected.toName);
    EXPECT_EQ(answer.subject, expected.subject);
    // Text fields: the text, a zero byte, spaces up to the field's width.
    const std::string subjectField = headerField(bytes, 72, 72);
    // For "Help subject" this is 12 characters, the zero byte and 71 - 12 = 59 spaces, 72 bytes in
    // all. An expected subject may have at most 71 characters, or the unsigned subtraction wraps.
    EXPECT_EQ(subjectField,
              expected.subject + '\0' + std::string(71 - expected.subject.size(), ' '));
    // The date has 19 characters, with two spaces between the year and the time.
    EXPECT_TRUE(std::regex_match(
        answer.dateTime,
        std::regex(R"([0-3][0-9] [A-Z][a-z]{2} [0-9]{2}  [0-2][0-9]:[0-5][0-9]:[0-5][0-9])")))
        << answer.dateTime;
    // The date field covers bytes 144 to 163, so this is the zero byte that ends it.
    EXPECT_EQ(headerField(bytes, 163, 1), std::string(1, '\0'));
    EXPECT_EQ(answer.attribute, 385);

    const std::string kludgeStart =
        "\x01INTL " + expected.intl + "\r\n\x01MSGID: " + expected.msgIdAddress + " ";
    // This has to be an ASSERT: the lines below cut the text at this length, and substr throws
    // when its start lies past the end.
    ASSERT_EQ(answer.text.substr(0, kludgeStart.size()), kludgeStart);
    // The serial is cut out and checked by itself, because it is the one part of the text the test
    // cannot know beforehand.
    const std::string serial = answer.text.substr(kludgeStart.size(), 8);
    EXPECT_TRUE(std::regex_match(serial, std::regex("[0-8a-f]{8}"))) << serial;
    // The literal is split after \x01 because F is a hexadecimal digit: written together, the
    // escape would swallow it. FMPT and TOPT are expected even when the point is 0.
    std::string rest = "\r\n\x01"
                       "FMPT " +
                       std::to_string(expected.fmpt) + "\r\n\x01TOPT " +
                       std::to_string(expected.topt) + "\r\n";
    for (const std::string& line : expected.templateLines)
        rest += line + "\r\n";
    rest += "--- KWD v1.7/DOS\r\n" + expected.originLine + "\r\n";
    // Compares all that follows the serial, so nothing may stand behind the origin line.
    EXPECT_EQ(answer.text.substr(kludgeStart.size() + 8), rest);
}

} // namespace kwtest
