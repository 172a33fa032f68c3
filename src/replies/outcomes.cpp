#include "replies/outcomes.h"

#include "msgstore/message_numbering.h"
#include "platform/files.h"
#include "platform/runtime_failure.h"
#include "platform/signals.h"
#include "replies/answer.h"
#include "replies/request_decision.h"
#include "report/report.h"
#include "security/security_list.h"
#include "text/text_helpers.h"

#include <string>

namespace kw {

namespace {

std::string sender(const RequestHandling& handling) {
    return shownText(handling.request.senderAddress);
}

const Settings& settingsOf(const RequestHandling& handling) {
    return handling.configuration.settings;
}

void reportPasswordChange(RequestHandling& handling) {
    const std::string mask(passwordMask);
    reportEventConsoleFirst(handling.report, "- Password(" + mask + ") for " + sender(handling) +
                                                 " has changed to(" + mask + ")");
}

const ShortText noSubject;

AnswerTemplate passwordChangeAnswer(const RequestHandling& handling) {
    return {noSubject, settingsOf(handling).okAnswerFile, "OK_ANSWER"};
}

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

} // namespace

void handleUnlistedAddress(RequestHandling& handling) {
    reportEvent(handling.report, "- Address(" + sender(handling) + ") not found in CFG");
    const Settings& settings = settingsOf(handling);
    deleteAndAnswer(handling, {settings.badAddressSubject, settings.badAddressFile, "BAD_ADDRESS"});
}

// The answer is staged before the list changes; from the change to the
// answer's publication the stop signals wait.
void handleNewNode(RequestHandling& handling, SecurityTable& securityTable) {
    StagedAnswer staged = composeAnswer(handling, newNodeAnswer(handling));
    const StopSignalsHeld held;
    addSecurityNode(settingsOf(handling), securityTable, handling.request.senderAddress,
                    passwordToStore(handling.request.newPassword));
    reportNewNode(handling);
    deleteAndPublish(handling, staged);
}

void handleHelpRequest(RequestHandling& handling) {
    reportEvent(handling.report, "? Found Help Request from " + sender(handling));
    const Settings& settings = settingsOf(handling);
    deleteAndAnswer(handling, {settings.helpAnswerSubject, settings.helpAnswerFile, "HELP_ANSWER"});
}

void handleBadPassword(RequestHandling& handling, BadPasswordTally& tally,
                       const std::string& requestDigest, std::int64_t now) {
    reportEvent(handling.report,
                "- Bad password(" + std::string(passwordMask) + ") for " + sender(handling));
    const Settings& settings = settingsOf(handling);
    StagedAnswer staged = composeAnswer(
        handling, {settings.badPasswordSubject, settings.badPasswordFile, "BAD_PASSWORD"});
    const StopSignalsHeld held;
    if (countBadPassword(tally, handling.request.senderAddress, requestDigest, now))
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

void handlePasswordChange(RequestHandling& handling, SecurityTable& securityTable,
                          BadPasswordTally& tally) {
    reportPasswordChange(handling);
    StagedAnswer staged = composeAnswer(handling, passwordChangeAnswer(handling));
    const StopSignalsHeld held;
    changeSecurityPassword(settingsOf(handling), securityTable, handling.request.senderAddress,
                           passwordToStore(handling.request.newPassword));
    clearSenderTally(handling, tally);
    deleteAndPublish(handling, staged);
}

void handleCarriedOutChange(RequestHandling& handling, BadPasswordTally& tally) {
    reportPasswordChange(handling);
    StagedAnswer staged = composeAnswer(handling, passwordChangeAnswer(handling));
    const StopSignalsHeld held;
    clearSenderTally(handling, tally);
    deleteAndPublish(handling, staged);
}

void handleAddedNode(RequestHandling& handling) {
    reportNewNode(handling);
    deleteAndAnswer(handling, newNodeAnswer(handling));
}

} // namespace kw
