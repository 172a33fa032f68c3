#include "run/request_dispatch.h"

#include "msgstore/message_texts.h"
#include "replies/outcomes.h"
#include "replies/password_rules.h"
#include "replies/report_texts.h"
#include "report/report.h"
#include "security/security_table.h"
#include "text/text_helpers.h"

namespace kw {

bool isAddressedToRobot(const ShortText& destination, const RobotAkaTable& robotAkas) {
    for (const RobotAka& aka : robotAkas.entries)
        if (aka.address == destination)
            return true;
    return false;
}

bool isSentByRobot(const ShortText& sender, const RobotAkaTable& robotAkas) {
    return isAddressedToRobot(sender, robotAkas);
}

bool isHelpRequest(const ShortText& subject) {
    return upperText(subject) == "%HELP";
}

Passwords passwordsFromSubject(const ShortText& subject) {
    const ShortText trimmed = trimText(subject);
    const std::size_t comma = findChar(trimmed, ',');
    if (comma == std::string::npos)
        return Passwords{ShortText(), trimmed, false};
    return Passwords{ShortText(trimmed.view().substr(0, comma)),
                     ShortText(trimmed.view().substr(comma + 1)), true};
}

bool isCarriedOutChange(const Passwords& passwords, const ShortText& storedPassword) {
    return passwords.hadComma && isAcceptableNewPassword(passwords.newPassword) &&
           upperText(passwordToStore(passwords.newPassword)) == upperText(storedPassword);
}

namespace {

// True when a listed sender's subject, without a comma, is its stored
// password (acceptable, compared in upper case): with ADD_NEW, the node this
// request added.
bool isAddedNode(const Passwords& passwords, const ShortText& storedPassword) {
    return !passwords.hadComma && isAcceptableNewPassword(passwords.newPassword) &&
           upperText(passwordToStore(passwords.newPassword)) == upperText(storedPassword);
}

} // namespace

void handleMessage(RunRecords& records) {
    if (!isAddressedToRobot(destinationAddressText(records.currentMessage),
                            records.configuration.robotAkas))
        return;
    Request& request = records.request;
    if (isSentByRobot(request.senderAddress, records.configuration.robotAkas))
        return;
    RequestHandling handling{records.report,          records.configuration,  request,
                             records.currentFileName, records.currentMessage, records.numbering,
                             records.serials};
    if (isHelpRequest(request.requestSubject)) {
        handleHelpRequest(handling);
        return;
    }
    const Passwords passwords = passwordsFromSubject(request.requestSubject);
    request.newPassword = passwords.newPassword;
    reportEventConsoleFirst(records.report,
                            "$ Found Message from " + shownText(request.senderAddress));

    const auto entry = findSecurityEntry(records.securityTable, request.senderAddress);
    if (!entry) {
        handleUnlistedAddress(handling, records.securityTable);
        return;
    }
    const ShortText storedPassword = records.securityTable.entries[*entry].password;
    if (oldPasswordMatches(storedPassword, passwords.oldPassword))
        handlePasswordChange(handling, records.securityTable);
    else if (isCarriedOutChange(passwords, storedPassword))
        handleCarriedOutChange(handling);
    else if (records.configuration.settings.addNew && isAddedNode(passwords, storedPassword))
        handleAddedNode(handling);
    else
        handleBadPassword(handling);
}

} // namespace kw
