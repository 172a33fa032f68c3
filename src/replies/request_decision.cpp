/*
 * Sorts a message into one RequestOutcome by its addresses, its subject and the sender's stored
 * password. decideRequest first drops messages that are not for the robot or come from it, then
 * takes help requests, then splits the subject into passwords, and last branches on whether the
 * sender is listed. For a listed sender the order of the tests in listedOutcome decides.
 */
#include "replies/request_decision.h"

#include "text/text_helpers.h"

namespace kw {

bool oldPasswordMatches(const ShortText& storedPassword, const ShortText& oldPassword) {
    if (storedPassword.empty() || storedPassword == noPassword)
        return false;
    return upperText(storedPassword) == upperText(oldPassword);
}

bool isAcceptableNewPassword(const ShortText& received) {
    if (holdsControlByte(received.view()))
        return false;
    const ShortText stored = passwordToStore(received);
    return !stored.empty() && stored != noPassword && stored.size() <= longestPassword &&
           findChar(stored, ' ') == std::string::npos;
}

ShortText passwordToStore(const ShortText& received) {
    return trimText(received);
}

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
    // The false flag tells the subject "NEW" from ",NEW", since both leave the old password empty.
    if (comma == std::string::npos)
        return Passwords{ShortText(), trimmed, false};
    // Only the outer ends are trimmed: "OLD, NEW" gives "OLD" and " NEW", and passwordToStore
    // later drops that blank. Further commas stay in the new password, so "a,b,c" gives "a" and
    // "b,c".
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
    // The comma test is the reverse of the one in isCarriedOutChange, so at most one of the two
    // can hold for a subject.
    return !passwords.hadComma && isAcceptableNewPassword(passwords.newPassword) &&
           upperText(passwordToStore(passwords.newPassword)) == upperText(storedPassword);
}

// Only a sender address without control bytes and a password the list can
// hold back whole ever reach the security list.
bool requestIsClean(const Request& request, const Passwords& passwords) {
    return isAcceptableNewPassword(passwords.newPassword) &&
           !holdsControlByte(request.senderAddress.view());
}

RequestOutcome listedOutcome(const Passwords& passwords, const ShortText& storedPassword,
                             bool clean, bool addNew) {
    // Tested first, so a sender who knows the stored password gets a change even if the new one is
    // the same, as with "abc,abc".
    if (oldPasswordMatches(storedPassword, passwords.oldPassword))
        return clean ? RequestOutcome::PasswordChange : RequestOutcome::BadPassword;
    // With "NEW" stored, a second "OLD,NEW" no longer matches by its old password and is caught
    // here.
    if (isCarriedOutChange(passwords, storedPassword))
        return RequestOutcome::CarriedOutChange;
    // A subject without a comma has an empty old password, which never matches above, so a lone
    // password reaches this test.
    if (addNew && isAddedNode(passwords, storedPassword))
        return RequestOutcome::AddedNode;
    return RequestOutcome::BadPassword;
}

} // namespace

RequestDecision decideRequest(const ShortText& destination, const Request& request,
                              const std::optional<ShortText>& storedPassword,
                              const Configuration& configuration) {
    RequestDecision decision;
    if (!isAddressedToRobot(destination, configuration.robotAkas) ||
        isSentByRobot(request.senderAddress, configuration.robotAkas))
        return decision;
    // Must come before the split, or "%HELP" would pass as an acceptable new password. Unlisted
    // senders get help too, since the list entry is not looked at yet.
    if (isHelpRequest(request.requestSubject)) {
        decision.outcome = RequestOutcome::Help;
        return decision;
    }
    decision.passwords = passwordsFromSubject(request.requestSubject);
    const bool clean = requestIsClean(request, decision.passwords);
    const bool addNew = configuration.settings.addNew;
    // No value means unlisted. An entry with an empty or "-" password is still listed and ends as
    // BadPassword, because no test in listedOutcome can match it.
    if (!storedPassword)
        decision.outcome =
            addNew && clean ? RequestOutcome::NewNode : RequestOutcome::UnlistedAddress;
    else
        decision.outcome = listedOutcome(decision.passwords, *storedPassword, clean, addNew);
    return decision;
}

} // namespace kw
