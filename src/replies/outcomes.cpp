#include "replies/outcomes.h"

#include "replies/answer.h"
#include "replies/password_rules.h"
#include "replies/report_texts.h"
#include "security/security_update.h"

#include <string>

namespace kw {

namespace {

std::string sender(const RunRecords& records) {
    return shownText(records.request.senderAddress);
}

// Only a sender address without control bytes and a password the list can
// hold back whole ever reach the security list.
bool requestIsClean(const Request& request) {
    return isAcceptableNewPassword(request.newPassword) && !holdsControlByte(request.senderAddress);
}

void reportPasswordChange(RunRecords& records) {
    const std::string mask(passwordMask);
    reportEventConsoleFirst(records.report, "- Password(" + mask + ") for " + sender(records) +
                                                " has changed to(" + mask + ")");
}

void answerPasswordChange(RunRecords& records) {
    deleteRequest(records);
    composeAnswer(records, ShortText(), records.configuration.settings.okAnswerFile, "OK_ANSWER");
}

void refuseUnlistedAddress(RunRecords& records) {
    reportEvent(records.report, "- Address(" + sender(records) + ") not found in CFG");
    deleteRequest(records);
    const Settings& settings = records.configuration.settings;
    composeAnswer(records, settings.badAddressSubject, settings.badAddressFile, "BAD_ADDRESS");
}

void addNewNode(RunRecords& records) {
    const Settings& settings = records.configuration.settings;
    addSecurityNode(settings, records.securityTable, records.request.senderAddress,
                    passwordToStore(records.request.newPassword));
    reportEvent(records.report, "! New password(" + std::string(passwordMask) + ") for " +
                                    sender(records) + " has added to CFG");
    deleteRequest(records);
    composeAnswer(records, settings.newAddressSubject, settings.newAddressFile, "NEW_ADDRESS");
}

} // namespace

void handleHelpRequest(RunRecords& records) {
    reportEvent(records.report, "? Found Help Request from " + sender(records));
    deleteRequest(records);
    const Settings& settings = records.configuration.settings;
    composeAnswer(records, settings.helpAnswerSubject, settings.helpAnswerFile, "HELP_ANSWER");
}

void handleUnlistedAddress(RunRecords& records) {
    if (records.configuration.settings.addNew && requestIsClean(records.request))
        addNewNode(records);
    else
        refuseUnlistedAddress(records);
}

void handleBadPassword(RunRecords& records) {
    reportEvent(records.report,
                "- Bad password(" + std::string(passwordMask) + ") for " + sender(records));
    deleteRequest(records);
    const Settings& settings = records.configuration.settings;
    composeAnswer(records, settings.badPasswordSubject, settings.badPasswordFile, "BAD_PASSWORD");
}

void handlePasswordChange(RunRecords& records) {
    if (!requestIsClean(records.request)) {
        handleBadPassword(records);
        return;
    }
    reportPasswordChange(records);
    changeSecurityPassword(records.configuration.settings, records.securityTable,
                           records.request.senderAddress,
                           passwordToStore(records.request.newPassword));
    answerPasswordChange(records);
}

void handleCarriedOutChange(RunRecords& records) {
    reportPasswordChange(records);
    answerPasswordChange(records);
}

} // namespace kw
