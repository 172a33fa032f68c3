#pragma once

#include "replies/request.h"
#include "security/security_table.h"

#include <optional>

namespace kw {

// The outcomes of a recognised request. Each reports, changes the security
// list where due, deletes the request and answers it (see the end for the
// answers that wait). Only the outcomes that
// may change the list are given the security table.
void handleHelpRequest(RequestHandling& handling);
// A sender the list does not hold: refused.
void handleUnlistedAddress(RequestHandling& handling);
// A sender the list does not hold, added with its password (ADD_NEW).
void handleNewNode(RequestHandling& handling, SecurityTable& securityTable);
void handleBadPassword(RequestHandling& handling);
// The stored password is changed to the request's new one, also for every
// other address that shared it (addressesChangedWith); one answer.
void handlePasswordChange(RequestHandling& handling, SecurityTable& securityTable);
// A change the list already holds (a rerun after a run stopped between the
// list change and the deletion, or a request sent twice): reported and
// answered as a change, without rewriting the list. kept: the answer an
// interrupted run staged for this request, published instead of a new one
// (taken: empty afterwards).
void handleCarriedOutChange(RequestHandling& handling, const SecurityTable& securityTable,
                            std::optional<StagedAnswer>& kept);
// A new node the list already holds with the password its request asked for
// (a rerun after a run stopped between adding it and deleting the request):
// reported and answered as a new node, without writing the list; kept as
// above.
void handleAddedNode(RequestHandling& handling, std::optional<StagedAnswer>& kept);

// With AFTER_CHANGE set, the answers to a change of the list (and those of
// the two above while the reload is still due) are held (handling.held)
// instead of published.

} // namespace kw
