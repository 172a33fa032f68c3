#pragma once

#include "config/settings.h"
#include "msgstore/current_message.h"
#include "msgstore/message_numbering.h"
#include "msgstore/message_serial.h"
#include "platform/handles.h"
#include "report/report.h"
#include "security/security_table.h"
#include "text/short_text.h"

#include <string>

namespace kw {

// The values of the request being handled.
struct Request {
    ShortText senderAddress;
    ShortText senderName;
    ShortText requestSubject;
    ShortText oldPassword;
    ShortText newPassword;
};

// Every run-wide record, once for the whole run, empty at start. The program
// entry owns the one instance and passes it, or its parts, to the procedures.
struct RunRecords {
    Report report;
    Configuration configuration;
    SecurityTable securityTable;
    CurrentMessage currentMessage;
    Request request;
    ShortText answerAka;         // the robot address the current answer is sent from
    std::string currentFileName; // the stored message being handled, without directory
    SerialGenerator serials;     // MSGID serials of this run's answers
    FileDescriptor runLock;      // holds the program directory's lock to the end
    MessageNumbering numbering;  // message numbers in use in the netmail directory
};

} // namespace kw
