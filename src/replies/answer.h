// SPDX-License-Identifier: MIT
#pragma once

#include "config/settings.h"
#include "msgstore/answer_staging.h"
#include "msgstore/message_numbering.h"
#include "replies/request.h"
#include "report/report.h"
#include "text/short_text.h"

#include <string>
#include <string_view>

namespace kw {

// The robot address an answer to senderAddress is sent from: the first entry
// whose zone equals the sender's zone text, else the last entry. The table
// holds at least one entry whenever a request exists.
ShortText chooseAnswerAka(const RobotAkaTable& robotAkas, const ShortText& senderAddress);

// The template and subject of one kind of answer; key names the template's
// setting in a failure about an empty name.
struct AnswerTemplate {
    const ShortText& subject;
    const ShortText& file;
    std::string_view key;
};

// Builds the answer to the request on top of it (robot address for the
// sender's zone, names, subject, attribute, date), copies the template from
// the program's directory into its body, closes it with the tearline and the
// origin line, finds its number and stages it in the netmail directory,
// written whole, under the name that tells its request (the first time in a
// run, publishing is tried there too). Nothing is changed yet: any failure
// ends the run with list and request as they were (the staged answer is
// removed when it goes out of scope before deleteAndPublish).
StagedAnswer composeAnswer(RequestHandling& handling, const AnswerTemplate& answerTemplate);

// Deletes the request, then publishes its staged answer and reports both.
// Call with the stop signals held. Once the request is gone its answer is
// never dropped: it is kept, and a failure to publish leaves it staged for
// the next run.
void deleteAndPublish(RequestHandling& handling, StagedAnswer& staged);

// Deletes the request and holds its staged answer (handling.held) until the
// list's readers were told: reports the deletion only. Call with the stop
// signals held; they may go once it returns, since the answer stays staged
// and the next run publishes it after its reload.
void deleteAndHold(RequestHandling& handling, StagedAnswer& staged);

// Composes the answer, then deletes the request and publishes the answer
// with the stop signals held: for outcomes that do not change the list.
void deleteAndAnswer(RequestHandling& handling, const AnswerTemplate& answerTemplate);

// Publishes the held answers in their order and reports each
// (" + Created answer message(N)", "... left by an interrupted run" for an
// earlier run's); held is empty then. A failure ends the run, the answers not
// yet out staged for the next run.
void publishHeldAnswers(Report& report, HeldAnswers& held, MessageNumbering& numbering);

} // namespace kw
