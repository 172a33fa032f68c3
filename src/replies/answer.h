#pragma once

#include "replies/run_records.h"

#include <string_view>

namespace kw {

// Deletes the request's stored message and reports it.
void deleteRequest(RunRecords& records);

// Builds the answer to the current request on top of it (robot address for
// the sender's zone, names, subject, attribute, date), copies the template
// from the program's directory into its body, closes it with the tearline
// and the origin line, publishes it in the netmail directory and reports it.
// templateKey names the template's setting in a failure about an empty name.
void composeAnswer(RunRecords& records, const ShortText& subject, const ShortText& templateFile,
                   std::string_view templateKey);

} // namespace kw
