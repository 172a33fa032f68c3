#pragma once

#include "replies/run_records.h"

namespace kw {

// The outcomes of a recognised request. Each reports, changes the security
// list where due, deletes the request and answers it.
void handleHelpRequest(RunRecords& records);
// A new node when ADD_NEW is on and the request is clean, else a refusal.
void handleUnlistedAddress(RunRecords& records);
void handleBadPassword(RunRecords& records);
// A clean request is changed; any other is a bad password.
void handlePasswordChange(RunRecords& records);
// A change the list already holds (a rerun after a run stopped between the
// list change and the deletion, or a request sent twice): reported and
// answered as a change, without rewriting the list.
void handleCarriedOutChange(RunRecords& records);

} // namespace kw
