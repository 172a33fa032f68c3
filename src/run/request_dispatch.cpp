/*
 * Takes the message just read through one decision and one handler. The sender's stored password
 * is looked up first, decideRequest picks the outcome from it, the destination address, the
 * request and the configuration, and the switch passes control to the matching handler. The caller
 * must have filled the current message and the request's sender and subject beforehand.
 */
#include "run/request_dispatch.h"

#include "msgstore/current_message.h"
#include "replies/outcomes.h"
#include "replies/report_texts.h"
#include "replies/request_decision.h"
#include "report/report.h"
#include "security/security_table.h"

namespace kw {

void handleMessage(RunRecords& records) {
    Request& request = records.request;
    // Stays without a value when the sender has no entry, which keeps an unlisted sender apart
    // from one whose stored password is empty.
    std::optional<ShortText> storedPassword;
    if (const auto entry = findSecurityEntry(records.securityTable, request.senderAddress))
        storedPassword = records.securityTable.entries[*entry].password;
    const RequestDecision decision = decideRequest(destinationAddressText(records.currentMessage),
                                                   request, storedPassword, records.configuration);
    if (decision.outcome == RequestOutcome::NotARequest)
        return;
    RequestHandling handling{records.report,          records.configuration,  request,
                             records.currentFileName, records.currentMessage, records.numbering,
                             records.serials};
    // A help request skips this block: its newPassword stays as it was on entry and no "Found
    // Message" line is reported here.
    if (decision.outcome != RequestOutcome::Help) {
        request.newPassword = decision.passwords.newPassword;
        reportEventConsoleFirst(records.report,
                                "$ Found Message from " + shownText(request.senderAddress));
    }
    switch (decision.outcome) {
    // Already returned above; listed so that the switch needs no default and the compiler can warn
    // of an outcome left out.
    case RequestOutcome::NotARequest:
        return;
    case RequestOutcome::Help:
        handleHelpRequest(handling);
        return;
    case RequestOutcome::PasswordChange:
        handlePasswordChange(handling, records.securityTable);
        return;
    case RequestOutcome::CarriedOutChange:
        handleCarriedOutChange(handling);
        return;
    case RequestOutcome::BadPassword:
        handleBadPassword(handling);
        return;
    case RequestOutcome::NewNode:
        handleNewNode(handling, records.securityTable);
        return;
    case RequestOutcome::AddedNode:
        handleAddedNode(handling);
        return;
    case RequestOutcome::UnlistedAddress:
        handleUnlistedAddress(handling);
        return;
    }
}

} // namespace kw
