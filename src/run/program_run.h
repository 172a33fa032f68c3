// SPDX-License-Identifier: MIT
#pragma once

#include "config/settings.h"
#include "msgstore/current_message.h"
#include "msgstore/message_numbering.h"
#include "msgstore/message_serial.h"
#include "platform/run_lock.h"
#include "replies/request.h"
#include "report/report.h"
#include "security/bad_password_tally.h"
#include "security/security_table.h"
#include "text/short_text.h"

#include <map>
#include <string>

namespace kw {

// Every run-wide record, once for the whole run, empty at start. The program
// entry owns the one instance; the run passes each procedure the parts it
// reads and writes.
struct RunRecords {
    Report report;
    Configuration configuration;
    SecurityTable securityTable;
    CurrentMessage currentMessage;
    Request request;
    std::string currentFileName; // the stored message being handled, without directory
    SerialGenerator serials;     // MSGID serials of this run's answers
    RunLocks runLocks;           // the run's directory locks, held to the end
    MessageNumbering numbering;  // message numbers in use in the netmail directory
    BadPasswordTally tally;      // recent bad passwords of listed senders
    // Answers of this run and of earlier ones that wait for AFTER_CHANGE.
    HeldAnswers held;
    // Staged answers of an interrupted run whose requests are still there:
    // request file name -> staged path, until the request is judged again.
    std::map<std::string, std::string> keptAnswers;
    bool afterChangeFailed = false; // some AFTER_CHANGE of this run did not end with 0
    // The last AFTER_CHANGE failed and the list has not changed since: a
    // second try in the same run is not made.
    bool reloadFailedSinceChange = false;
};

// One run from the banner to the end of the scan. Returns the exit code of a
// complete run; a failed file operation throws RuntimeFailure.
int runRobot(RunRecords& records);

} // namespace kw
