#pragma once

#include "config/settings.h"
#include "report/report.h"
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
// entry owns the one instance and passes its parts to the procedures.
struct RunRecords {
    Report report;
    Configuration configuration;
    Request request;
    std::string currentFileName;
};

} // namespace kw
