#include "replies/answer.h"

#include "msgstore/answer_writer.h"
#include "platform/files.h"
#include "platform/runtime_failure.h"
#include "platform/text_lines.h"
#include "replies/answer_aka.h"
#include "report/date_texts.h"

#include <string>

namespace kw {

namespace {

constexpr std::string_view tearline = "--- KWD v1.7/DOS";

// The template's lines: the operator's text file, any line end. An empty
// name would open the program's directory: the failure names the setting.
void appendTemplate(AnswerMessage& answer, const ShortText& programDirectory,
                    const ShortText& templateFile, std::string_view templateKey) {
    if (templateFile.empty())
        failWithNumber(errorNumber::accessDenied, "open",
                       "(empty " + std::string(templateKey) + " path)");
    const std::string bytes = readWholeFile((programDirectory + templateFile).str());
    TextCursor cursor = textCursor(bytes, LineEnds::AnyLineEnd);
    while (!atTextEnd(cursor))
        appendAnswerLine(answer, readTextLine(cursor).view());
}

} // namespace

void deleteRequest(RunRecords& records) {
    deleteFile(records.configuration.settings.netmailDir.str() + records.currentFileName);
    noteDeletedMessage(records.numbering, records.currentFileName);
    reportEvent(records.report, stepEvent("Message deleted"));
}

void composeAnswer(RunRecords& records, const ShortText& subject, const ShortText& templateFile,
                   std::string_view templateKey) {
    const Configuration& configuration = records.configuration;
    const Settings& settings = configuration.settings;
    CurrentMessage& message = records.currentMessage;

    records.answerAka = chooseAnswerAka(configuration.robotAkas, records.request.senderAddress);
    setAnswerOrigin(message, records.answerAka);
    setFromUserName(message, settings.answerName);
    setAnswerDestination(message, records.request.senderAddress);
    setToUserName(message, records.request.senderName);
    setSubject(message, subject);
    setAttribute(message, answerAttribute);
    const ClockReading now = readClock(records.report.clock);
    setDateTime(message, messageDateText(now) + "  " + messageTimeText(now));

    AnswerMessage answer = beginAnswer(message, records.serials);
    appendTemplate(answer, configuration.programDirectory, templateFile, templateKey);
    appendAnswerLine(answer, tearline);
    appendAnswerLine(answer,
                     (" * Origin: " + settings.originText + " (" + records.answerAka + ")").view());
    const ShortText name = publishAnswer(answer, settings.netmailDir.str(), records.numbering);
    reportEvent(records.report, "+ Created answer message(" + name.str() + ")");
}

} // namespace kw
