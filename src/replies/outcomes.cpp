#include "replies/outcomes.h"

#include "replies/answer.h"
#include "replies/report_texts.h"
#include "security/security_update.h"

#include <string>

namespace kw {

namespace {

std::string sender(const RunRecords& records) {
    return shownText(records.request.senderAddress);
}

// Control bytes from a message never reach the security list.
bool requestIsClean(const Request& request) {
    return !holdsControlByte(request.newPassword) && !holdsControlByte(request.senderAddress);
}

void refuseUnlistedAddress(RunRecords& records) {
    reportEvent(records.report, "- Address(" + sender(records) + ") not found in CFG");
    deleteRequest(records);
    const Settings& settings = records.configuration.settings;
    composeAnswer(records, settings.badAddressSubject, settings.badAddressFile);
}

void addNewNode(RunRecords& records) {
    const Settings& settings = records.configuration.settings;
    addSecurityNode(settings, records.securityTable, records.request.senderAddress,
                    records.request.newPassword);
    reportEvent(records.report, "! New password(" + std::string(passwordMask) + ") for " +
                                    sender(records) + " has added to CFG");
    deleteRequest(records);
    composeAnswer(records, settings.newAddressSubject, settings.newAddressFile);
}

} // namespace

void handleHelpRequest(RunRecords& records) {
    reportEvent(records.report, "? Found Help Request from " + sender(records));
    deleteRequest(records);
    const Settings& settings = records.configuration.settings;
    composeAnswer(records, settings.helpAnswerSubject, settings.helpAnswerFile);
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
    composeAnswer(records, settings.badPasswordSubject, settings.badPasswordFile);
}

void handlePasswordChange(RunRecords& records) {
    if (!requestIsClean(records.request)) {
        handleBadPassword(records);
        return;
    }
    const std::string mask(passwordMask);
    reportEventConsoleFirst(records.report, "- Password(" + mask + ") for " + sender(records) +
                                                " has changed to(" + mask + ")");
    const Settings& settings = records.configuration.settings;
    changeSecurityPassword(settings, records.securityTable, records.request.senderAddress,
                           records.request.newPassword);
    deleteRequest(records);
    composeAnswer(records, ShortText(), settings.okAnswerFile);
}

} // namespace kw
