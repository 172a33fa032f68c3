// SPDX-License-Identifier: MIT
#include "replies/outcomes.h"

#include "msgstore/message_numbering.h"
#include "platform/files.h"
#include "platform/runtime_failure.h"
#include "platform/signals.h"
#include "replies/answer.h"
#include "replies/request_decision.h"
#include "report/report.h"
#include "security/reload_marker.h"
#include "security/security_list.h"
#include "text/text_helpers.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kw {

namespace {

std::string sender(const RequestHandling& handling) {
    return shownAddress(handling.request.senderAddress);
}

const Settings& settingsOf(const RequestHandling& handling) {
    return handling.configuration.settings;
}

// One line for each address the change changes, the sender first.
void reportPasswordChange(RequestHandling& handling, const std::vector<ShortText>& addresses) {
    const std::string mask(passwordMask);
    for (const ShortText& address : addresses)
        reportEventConsoleFirst(handling.report, "- Password(" + mask + ") for " +
                                                     shownAddress(address) + " has changed to(" +
                                                     mask + ")");
}

const ShortText noSubject;

// Shared by handlePasswordChange and handleCarriedOutChange, so a repeated request gets the same
// answer as the first one.
AnswerTemplate passwordChangeAnswer(const RequestHandling& handling) {
    return {noSubject, settingsOf(handling).okAnswerFile, "OK_ANSWER"};
}

// Shared by handleNewNode and handleAddedNode, so the two answers cannot drift apart.
AnswerTemplate newNodeAnswer(const RequestHandling& handling) {
    const Settings& settings = settingsOf(handling);
    return {settings.newAddressSubject, settings.newAddressFile, "NEW_ADDRESS"};
}

void reportNewNode(RequestHandling& handling) {
    reportEvent(handling.report, "! New password(" + std::string(passwordMask) + ") for " +
                                     sender(handling) + " has added to CFG");
}

// A change ends the sender's count of bad passwords.
void clearSenderTally(RequestHandling& handling, BadPasswordTally& tally) {
    if (tally.kept && clearTallyLine(tally, handling.request.senderAddress))
        writeTally(tally);
}

// With AFTER_CHANGE set, a link told of its change before the mailer read
// the list would be refused with the password it was told: the answer waits
// for the command. The stop signals wait only until the request is gone.
void deleteAndPublishOrHold(RequestHandling& handling, StagedAnswer& staged, bool hold) {
    if (hold)
        deleteAndHold(handling, staged);
    else
        deleteAndPublish(handling, staged);
}

// The list changes: its readers are to be told anew.
bool answersWaitForReload(RequestHandling& handling) {
    handling.held.readersTold = false;
    return !settingsOf(handling).afterChange.empty();
}

// An answer to a change the list already holds: the kept answer of the run
// that made it, or a new one; held while the reload is still due.
void answerCarriedOut(RequestHandling& handling, std::optional<StagedAnswer>& kept,
                      const AnswerTemplate& answerTemplate) {
    const bool keptOne = kept.has_value();
    StagedAnswer staged = keptOne ? std::move(*kept) : composeAnswer(handling, answerTemplate);
    kept.reset();
    if (keptOne) {
        staged.number = answerNumber(handling.numbering, settingsOf(handling).netmailDir.str(),
                                     handling.requestFileName);
        checkPublishing(staged, handling.numbering);
    }
    const bool hold = reloadIsDue(settingsOf(handling)) && !handling.held.readersTold;
    const StopSignalsHeld held;
    deleteAndPublishOrHold(handling, staged, hold);
}

} // namespace

void handleUnlistedAddress(RequestHandling& handling) {
    reportEvent(handling.report, "- Address(" + sender(handling) + ") not found in CFG");
    const Settings& settings = settingsOf(handling);
    deleteAndAnswer(handling, {settings.badAddressSubject, settings.badAddressFile, "BAD_ADDRESS"});
}

// The answer is staged before the list changes; from the change to the
// answer's publication the stop signals wait.
void handleNewNode(RequestHandling& handling, SecurityTable& securityTable,
                   const RequestDecision& decision) {
    StagedAnswer staged = composeAnswer(handling, newNodeAnswer(handling));
    const StopSignalsHeld held;
    addSecurityNode(settingsOf(handling), securityTable, handling.request.senderAddress,
                    decision.newPassword);
    reportNewNode(handling);
    deleteAndPublishOrHold(handling, staged, answersWaitForReload(handling));
}

void handleHelpRequest(RequestHandling& handling) {
    reportEvent(handling.report, "? Found Help Request from " + sender(handling));
    const Settings& settings = settingsOf(handling);
    deleteAndAnswer(handling, {settings.helpAnswerSubject, settings.helpAnswerFile, "HELP_ANSWER"});
}

void handleBadPassword(RequestHandling& handling, BadPasswordTally& tally, std::int64_t now) {
    reportEvent(handling.report,
                "- Bad password(" + std::string(passwordMask) + ") for " + sender(handling));
    const Settings& settings = settingsOf(handling);
    StagedAnswer staged = composeAnswer(
        handling, {settings.badPasswordSubject, settings.badPasswordFile, "BAD_PASSWORD"});
    const StopSignalsHeld held;
    if (countBadPassword(tally, handling.request.senderAddress, handling.requestDigest, now))
        writeTally(tally);
    deleteAndPublish(handling, staged);
}

void handleLockedSender(RequestHandling& handling, std::int32_t count) {
    reportEvent(handling.report, "! Address(" + sender(handling) + ") locked after " +
                                     std::to_string(count) + " bad passwords; not answered");
    const StopSignalsHeld held;
    deleteFile(pathInDirectory(settingsOf(handling).netmailDir.view(), handling.requestFileName));
    noteDeletedMessage(handling.numbering, handling.requestFileName);
    reportEvent(handling.report, withStepMarker("Message deleted"));
}

// The entries that share the sender's password change with it: they are
// the link's other addresses.
void handlePasswordChange(RequestHandling& handling, SecurityTable& securityTable,
                          const RequestDecision& decision, BadPasswordTally& tally) {
    const std::vector<ShortText>& addresses = decision.changedAddresses;
    reportPasswordChange(handling, addresses);
    StagedAnswer staged = composeAnswer(handling, passwordChangeAnswer(handling));
    const StopSignalsHeld held;
    // The count goes first: a run stopped after the list change finds the
    // change made and answers it, not a locked-out sender.
    clearSenderTally(handling, tally);
    changeSecurityPassword(settingsOf(handling), securityTable, addresses, decision.newPassword);
    deleteAndPublishOrHold(handling, staged, answersWaitForReload(handling));
}

// Reported as the change was: for the sender and the entries that share
// its password now. The list made the change already: the count ends as
// with the change.
void handleCarriedOutChange(RequestHandling& handling, const RequestDecision& decision,
                            std::optional<StagedAnswer>& kept, BadPasswordTally& tally) {
    reportPasswordChange(handling, decision.changedAddresses);
    clearSenderTally(handling, tally);
    answerCarriedOut(handling, kept, passwordChangeAnswer(handling));
}

void handleAddedNode(RequestHandling& handling, std::optional<StagedAnswer>& kept) {
    reportNewNode(handling);
    answerCarriedOut(handling, kept, newNodeAnswer(handling));
}

} // namespace kw
