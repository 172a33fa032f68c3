// SPDX-License-Identifier: MIT
#include "replies/answer.h"

#include "msgstore/answer_staging.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/runtime_failure.h"
#include "platform/signals.h"
#include "report/report.h"
#include "text/text_lines.h"

#include <string>
#include <utility>

namespace kw {

namespace {

// Turns a request into an answer: the answer is composed and staged as a file, then the request is
// deleted, then the answer is published or held. A failure while composing therefore still finds
// the request in place. deleteAndAnswer runs the path in one go, while callers with other work to
// do between the steps use composeAnswer and one of the two deleting procedures themselves. The
// handling object carries the request, the message, the numbering and the held answers from step
// to step, and publishHeldAnswers later empties the held list in order.
std::string tearline() {
    std::string line = "--- KWD v";
    line += robotTextVersion;
    return line;
}

// The template's lines: the operator's text file, any line end. An empty
// name would open the program's directory: the failure names the setting.
void appendTemplate(AnswerMessage& answer, const std::string& programDirectory,
                    const ShortText& templateFile, std::string_view templateKey) {
    if (templateFile.empty())
        failWithNumber(errorNumber::accessDenied, "open",
                       "(empty " + std::string(templateKey) + " path)");
    // The file is read whole before the first line is appended, so a template that cannot be read
    // adds nothing to the answer.
    const std::string bytes =
        readWholeRegularFile(pathInDirectory(programDirectory, templateFile.view()));
    TextCursor cursor = textCursor(bytes, LineEnds::AnyLineEnd);
    while (!atTextEnd(cursor))
        appendAnswerLine(answer, readTextLine(cursor).view());
}

} // namespace

ShortText chooseAnswerAka(const RobotAkaTable& robotAkas, const ShortText& senderAddress) {
    // Guards the fallback at the end, since back() on an empty container is undefined.
    if (robotAkas.entries.empty())
        return ShortText();
    // The zone is the text before the first colon: "2:5020/1" gives "2", which an entry with "02"
    // does not match. Without a colon the zone is empty.
    const std::size_t colon = senderAddress.str().find(':');
    const ShortText zone(colon == std::string::npos ? std::string_view()
                                                    : senderAddress.view().substr(0, colon));
    for (const RobotAka& aka : robotAkas.entries)
        if (aka.zone == zone)
            return aka.address;
    return robotAkas.entries.back().address;
}

namespace {

void reportDeletion(Report& report) {
    reportEvent(report, withStepMarker("Message deleted"));
}

} // namespace

StagedAnswer composeAnswer(RequestHandling& handling, const AnswerTemplate& answerTemplate) {
    const Configuration& configuration = handling.configuration;
    const Settings& settings = configuration.settings;
    const Request& request = handling.request;
    CurrentMessage& message = handling.message;

    const ShortText answerAka = chooseAnswerAka(configuration.robotAkas, request.senderAddress);
    // The setters write the answer's header over the message, so the sender's address and name are
    // taken from the request and not read back from the message.
    setAnswerOrigin(message, answerAka);
    setFromUserName(message, settings.answerName);
    setAnswerDestination(message, request.senderAddress);
    setToUserName(message, request.senderName);
    setSubject(message, answerTemplate.subject);
    setAttribute(message, answerAttribute);
    // One clock reading serves both texts; two readings around midnight could join the old date to
    // the new time.
    const ClockReading now = readClock(handling.report.clock);
    setDateTime(message, messageDateText(now) + "  " + messageTimeText(now));

    AnswerMessage answer = beginAnswer(message, handling.serials);
    appendTemplate(answer, configuration.programDirectory, answerTemplate.file, answerTemplate.key);
    appendAnswerLine(answer, tearline());
    // Uses the same address as the header's origin. With the text "Keys" and the address 2:5020/1
    // the line is " * Origin: Keys (2:5020/1)".
    appendAnswerLine(answer, (" * Origin: " + settings.originText + " (" + answerAka + ")").view());
    const std::string& netmailDir = settings.netmailDir.str();
    StagedAnswer staged = stageAnswerAs(answer, netmailDir, handling.requestFileName,
                                        handling.requestDigest, handling.numbering);
    // The answer already has its owner here, so if the report or the check throws, unwinding
    // removes a file that is still staged.
    if (!staged.leftAlone.empty())
        reportLeftAlone(handling.report, staged.leftAlone);
    checkPublishing(staged, handling.numbering);
    return staged;
}

// If the deletion throws, the answer is not yet marked as kept and goes with its owner, while a
// request that could not be deleted waits for a later run.
void deleteAndPublish(RequestHandling& handling, StagedAnswer& staged) {
    deleteFile(pathInDirectory(handling.configuration.settings.netmailDir.view(),
                               handling.requestFileName));
    // The request is gone: its answer goes out even when the report fails,
    // and a failure to publish it leaves it staged for the next run. Until
    // it is out, the request's number counts as in use.
    keepStagedFile(staged.file);
    try {
        reportDeletion(handling.report);
    } catch (const RuntimeFailure&) {
        try {
            publishStagedAnswer(staged, handling.numbering);
        } catch (const RuntimeFailure&) {
            // The failure of the report ends the run; this one adds nothing.
        }
        // The inner handler has ended by now, so this passes on the report's failure even if
        // publishing failed too.
        throw;
    }
    const ShortText name = publishStagedAnswer(staged, handling.numbering);
    noteDeletedMessage(handling.numbering, handling.requestFileName);
    reportEvent(handling.report, "+ Created answer message(" + name.str() + ")");
}

void deleteAndHold(RequestHandling& handling, StagedAnswer& staged) {
    deleteFile(pathInDirectory(handling.configuration.settings.netmailDir.view(),
                               handling.requestFileName));
    // The request is gone: its answer stays staged, whatever happens next.
    // Its request's number counts as in use until the answer is out.
    keepStagedFile(staged.file);
    staged.number = 0;
    // The file is marked as kept before this move, because growing the list can throw and the
    // answer must survive that. The caller's staged is moved from afterwards and must not be
    // published.
    handling.held.answers.push_back(HeldAnswer{std::move(staged), handling.requestFileName});
    reportDeletion(handling.report);
}

void publishHeldAnswers(Report& report, HeldAnswers& held, MessageNumbering& numbering) {
    for (HeldAnswer& answer : held.answers) {
        const ShortText name = publishStagedAnswer(answer.staged, numbering);
        // An empty request name marks an answer from an earlier run: this run deleted no request
        // for it, so there is no deletion to note in the numbering.
        if (answer.requestFileName.empty()) {
            reportEvent(report,
                        "+ Created answer message(" + name.str() + ") left by an interrupted run");
        } else {
            noteDeletedMessage(numbering, answer.requestFileName);
            reportEvent(report, "+ Created answer message(" + name.str() + ")");
        }
    }
    held.answers.clear();
}

void deleteAndAnswer(RequestHandling& handling, const AnswerTemplate& answerTemplate) {
    StagedAnswer staged = composeAnswer(handling, answerTemplate);
    // Taken only after composing, so a stop during the longer work still finds the request
    // untouched. Declared after staged, it is released before staged is destroyed.
    const StopSignalsHeld held;
    deleteAndPublish(handling, staged);
}

} // namespace kw
