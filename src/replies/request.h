// SPDX-License-Identifier: MIT
#pragma once

#include "config/settings.h"
#include "msgstore/answer_staging.h"
#include "msgstore/current_message.h"
#include "msgstore/message_numbering.h"
#include "msgstore/message_serial.h"
#include "report/report.h"
#include "text/short_text.h"

#include <string>
#include <vector>

namespace kw {

// The values of the request being handled, taken from its message.
struct Request {
    ShortText senderAddress;
    ShortText senderName;
    ShortText requestSubject;
};

// An answer whose request is deleted and whose publication waits until the
// list's readers were told of the change (AFTER_CHANGE ended with 0).
struct HeldAnswer {
    StagedAnswer staged;         // without a number: the next free one is taken then
    std::string requestFileName; // empty: left by an earlier run
};

// The held answers of a run, in the order they are published.
struct HeldAnswers {
    std::vector<HeldAnswer> answers;
    // An AFTER_CHANGE of this run ended with 0 and the list has not changed
    // since: the reload is done even where its marker could not be removed.
    bool readersTold = false;
};

// The run-wide records that handling one request reads and writes, apart
// from the security table: the report, the configuration, the request and
// the name of its file, the message record that the answer is built in on
// top of the request, the numbers in use in the netmail directory, and the
// serials of the answers' MSGID lines, and the answers held until the list's
// readers were told.
struct RequestHandling {
    Report& report;
    const Configuration& configuration;
    const Request& request;
    const std::string& requestFileName;
    // The request's storedMessageDigest, which names its staged answer.
    const std::string& requestDigest;
    CurrentMessage& message;
    MessageNumbering& numbering;
    SerialGenerator& serials;
    HeldAnswers& held;
};

} // namespace kw
