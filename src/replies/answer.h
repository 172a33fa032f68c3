#pragma once

#include "config/settings.h"
#include "msgstore/answer_writer.h"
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

// Deletes the request's stored message from the netmail directory, notes the
// number it held as free again, and reports it.
void deleteRequest(Report& report, const Settings& settings, const std::string& requestFileName,
                   MessageNumbering& numbering);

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
// origin line, and stages it in the netmail directory, written whole.
StagedAnswer composeAnswer(RequestHandling& handling, const AnswerTemplate& answerTemplate);

// Publishes a staged answer under the next message number and reports it.
void publishComposedAnswer(RequestHandling& handling, const StagedAnswer& staged);

// Deletes the request and answers it. The answer is composed and written
// whole before the request is deleted, so that a missing template or a
// failed write leaves the request for the next run instead of deleting it
// unanswered; it is numbered after the deletion, as if composed then.
void deleteAndAnswer(RequestHandling& handling, const AnswerTemplate& answerTemplate);

} // namespace kw
