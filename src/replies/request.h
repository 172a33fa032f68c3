#pragma once

#include "config/settings.h"
#include "msgstore/current_message.h"
#include "msgstore/message_numbering.h"
#include "msgstore/message_serial.h"
#include "report/report.h"
#include "text/short_text.h"

#include <string>

namespace kw {

// The values of the request being handled, taken from its message.
struct Request {
    ShortText senderAddress;
    ShortText senderName;
    ShortText requestSubject;
    ShortText newPassword; // from the subject, as received
};

// The run-wide records that handling one request reads and writes, apart
// from the security table: the report, the configuration, the request and
// the name of its file, the message record that the answer is built in on
// top of the request, the numbers in use in the netmail directory, and the
// serials of the answers' MSGID lines.
struct RequestHandling {
    Report& report;
    const Configuration& configuration;
    const Request& request;
    const std::string& requestFileName;
    CurrentMessage& message;
    MessageNumbering& numbering;
    SerialGenerator& serials;
};

} // namespace kw
