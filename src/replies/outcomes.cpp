#include "replies/outcomes.h"

#include "platform/runtime_failure.h"
#include "platform/signals.h"
#include "replies/answer.h"
#include "replies/request_decision.h"
#include "report/report.h"
#include "security/security_list.h"
#include "text/text_helpers.h"

#include <string>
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

void handleBadPassword(RequestHandling& handling) {
    reportEvent(handling.report,
                "- Bad password(" + std::string(passwordMask) + ") for " + sender(handling));
    const Settings& settings = settingsOf(handling);
    deleteAndAnswer(handling,
                    {settings.badPasswordSubject, settings.badPasswordFile, "BAD_PASSWORD"});
}

// The entries that share the sender's password change with it: they are
// the link's other addresses.
void handlePasswordChange(RequestHandling& handling, SecurityTable& securityTable) {
    const std::vector<ShortText> addresses =
        addressesChangedWith(securityTable, handling.request.senderAddress);
    reportPasswordChange(handling, addresses);
    StagedAnswer staged = composeAnswer(handling, passwordChangeAnswer(handling));
    const StopSignalsHeld held;
    changeSecurityPassword(settingsOf(handling), securityTable, addresses,
                           passwordToStore(handling.request.newPassword));
    deleteAndPublish(handling, staged);
}

// Reported as the change was: for the sender and the entries that share
// its password now.
void handleCarriedOutChange(RequestHandling& handling, const SecurityTable& securityTable) {
    reportPasswordChange(handling,
                         addressesChangedWith(securityTable, handling.request.senderAddress));
    deleteAndAnswer(handling, passwordChangeAnswer(handling));
}

void handleAddedNode(RequestHandling& handling) {
    reportNewNode(handling);
    deleteAndAnswer(handling, newNodeAnswer(handling));
}

} // namespace kw
