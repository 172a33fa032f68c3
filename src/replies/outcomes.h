#pragma once

#include "replies/run_records.h"

namespace kw {

// The outcomes of a recognised request. Each reports, changes the security
// list where due, deletes the request and answers it.
void handleHelpRequest(RunRecords& records);
// A new node when ADD_NEW is on and the request is clean, else a refusal.
void handleUnlistedAddress(RunRecords& records);
void handleBadPassword(RunRecords& records);
void handlePasswordChange(RunRecords& records);

} // namespace kw
