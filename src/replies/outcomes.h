// SPDX-License-Identifier: MIT
#pragma once

#include "replies/request.h"
#include "replies/request_decision.h"
#include "security/bad_password_tally.h"
#include "security/security_table.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kw {

// The outcomes of a recognised request. Each reports, changes the security
// list where due, deletes the request and answers it (see the end for the
// answers that wait). Only the outcomes that
// may change the list are given the security table.
void handleHelpRequest(RequestHandling& handling);
// A sender the list does not hold: refused.
void handleUnlistedAddress(RequestHandling& handling);
// A sender the list does not hold, added with its password (ADD_NEW).
void handleNewNode(RequestHandling& handling, SecurityTable& securityTable,
                   const RequestDecision& decision);
// The bad password is counted in the tally (written where the list would
// be, before the request is deleted) unless this request was counted
// already (by the request's digest); now is Unix seconds.
void handleBadPassword(RequestHandling& handling, BadPasswordTally& tally, std::int64_t now);
// A listed sender locked out by count bad passwords: its request is reported
// and deleted without being judged, and not answered (an answer would tell a
// guesser that the lock exists).
void handleLockedSender(RequestHandling& handling, std::int32_t count);
// The stored password is changed to the request's new one, also for every
// other address that shared it (addressesChangedWith); one answer. The
// sender's tally line goes.
void handlePasswordChange(RequestHandling& handling, SecurityTable& securityTable,
                          const RequestDecision& decision, BadPasswordTally& tally);
// A change the list already holds (a rerun after a run stopped between the
// list change and the deletion, or a request sent twice): reported and
// answered as a change, without rewriting the list. kept: the answer an
// interrupted run staged for this request, published instead of a new one
// (taken: empty afterwards). The sender's tally line goes.
void handleCarriedOutChange(RequestHandling& handling, const RequestDecision& decision,
                            std::optional<StagedAnswer>& kept, BadPasswordTally& tally);
// A new node the list already holds with the password its request asked for
// (a rerun after a run stopped between adding it and deleting the request):
// reported and answered as a new node, without writing the list; kept as
// above.
void handleAddedNode(RequestHandling& handling, std::optional<StagedAnswer>& kept);

// With AFTER_CHANGE set, the answers to a change of the list (and those of
// the two above while the reload is still due) are held (handling.held)
// instead of published.

} // namespace kw
