// SPDX-License-Identifier: MIT
#include "replies/request_decision.h"

#include "text/text_helpers.h"

#include <cstdint>

namespace kw {

// Decides what a message gets from its addresses, its subject and the security table, without
// writing to any of them. decideRequest is the entry: it turns away mail not meant for the robot,
// looks up the sender, splits the subject into passwords and picks one outcome. The smaller rules
// feed that choice, and several lean on passwordToStore, so a password is judged and compared in
// the trimmed form the list holds. Comparisons between a received and a stored password ignore
// letter case.
bool oldPasswordMatches(const ShortText& storedPassword, const ShortText& oldPassword) {
    if (!isProtectingPassword(storedPassword))
        return false;
    return upperText(storedPassword) == upperText(oldPassword);
}

bool isPasswordByte(unsigned char c) {
    constexpr std::string_view misread = ",%&\"\\";
    return c >= 33 && c <= 126 && misread.find(static_cast<char>(c)) == std::string_view::npos;
}

bool isAcceptableNewPassword(const ShortText& received) {
    // Tested on the text as received, before trimming, so a control byte at either end refuses the
    // password too, whatever the trim removes.
    if (holdsControlByte(received.view()))
        return false;
    const ShortText stored = passwordToStore(received);
    if (stored.empty() || stored == noPassword || stored.size() > longestPassword)
        return false;
    // front() needs a non-empty text, which the check above ensures.
    if (stored.view().front() == '#' || stored.view().front() == '!')
        return false;
    for (const char c : stored.view())
        if (!isPasswordByte(static_cast<unsigned char>(c)))
            return false;
    return true;
}

namespace {

// A decimal from 0 to 65535 without sign or leading zero, up to the next
// stop character or the end; the text after it is left.
bool takeCanonicalNumber(std::string_view& text, char stop, std::uint32_t& value) {
    // A stop of 0 means the number runs to the end of the text. Otherwise a missing stop gives
    // npos and is refused below, so "2:5020/1042" without a point is not canonical.
    const std::size_t length = stop == 0 ? text.size() : text.find(stop);
    // Five digits at most keep value at 99999 or less, so the sum below cannot overflow; 65536 to
    // 99999 are refused at the end.
    if (length == 0 || length == std::string_view::npos || length > 5)
        return false;
    // A lone "0" passes, "05" does not.
    if (text[0] == '0' && length > 1)
        return false;
    value = 0;
    for (std::size_t k = 0; k < length; ++k) {
        if (text[k] < '0' || text[k] > '9')
            return false;
        value = value * 10 + static_cast<std::uint32_t>(text[k] - '0');
    }
    // Drops the number and its stop: "2:5020/1042.0" leaves "5020/1042.0" for the next call.
    text.remove_prefix(stop == 0 ? length : length + 1);
    return value <= 65535;
}

} // namespace

bool isCanonicalAddress(const ShortText& address) {
    // Needed besides the number ranges: "65535:65535/65535.65535" has valid numbers but 23
    // characters.
    if (address.size() > addressCapacity)
        return false;
    std::string_view rest = address.view();
    std::uint32_t zone = 0, net = 0, node = 0, point = 0;
    // The calls must run in this order, since each consumes the front of rest; && stops at the
    // first part that fails.
    return takeCanonicalNumber(rest, ':', zone) && zone >= 1 &&
           takeCanonicalNumber(rest, '/', net) && takeCanonicalNumber(rest, '.', node) &&
           takeCanonicalNumber(rest, 0, point);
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

// "OLD,NEW" gives both passwords; "A,B,C" gives "B,C" as the new one, which isPasswordByte then
// refuses for its comma. Blanks beside the comma stay: in "OLD , NEW" the old password keeps its
// trailing blank, while the new one is trimmed later by passwordToStore.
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

// Only a sender address without control bytes and a password the list can
// hold back whole ever reach the security list.
bool requestIsClean(const Request& request, const Passwords& passwords) {
    return isAcceptableNewPassword(passwords.newPassword) &&
           !holdsControlByte(request.senderAddress.view());
}

// A new node also needs a canonical address: only then is it not a second
// spelling of a listed link's address.
bool newNodeIsClean(const Request& request, bool clean) {
    return clean && isCanonicalAddress(request.senderAddress);
}

// The order of the tests decides. With "ABC" stored, "abc,new1" is a change, "xyz,abc" a
// carried-out change, and "abc" alone an added node if ADD_NEW is on, else a bad password. A
// matching old password with an unclean new one ends as a bad password at once, without trying the
// later cases.
RequestOutcome listedOutcome(const Passwords& passwords, const ShortText& storedPassword,
                             bool clean, bool addNew) {
    if (oldPasswordMatches(storedPassword, passwords.oldPassword))
        return clean ? RequestOutcome::PasswordChange : RequestOutcome::BadPassword;
    if (isCarriedOutChange(passwords, storedPassword))
        return RequestOutcome::CarriedOutChange;
    if (addNew && isAddedNode(passwords, storedPassword))
        return RequestOutcome::AddedNode;
    return RequestOutcome::BadPassword;
}

} // namespace

std::optional<RequestDecision> decideRequest(const ShortText& destination, const Request& request,
                                             const SecurityTable& securityTable,
                                             const Configuration& configuration) {
    if (!isAddressedToRobot(destination, configuration.robotAkas) ||
        isSentByRobot(request.senderAddress, configuration.robotAkas))
        return std::nullopt;
    RequestDecision decision;
    // Kept optional so that a listed sender with an empty password stays distinct from an unlisted
    // one.
    std::optional<ShortText> storedPassword;
    if (const auto entry = findSecurityEntry(securityTable, request.senderAddress))
        storedPassword = securityTable.entries[*entry].password;
    decision.senderListed = storedPassword.has_value();
    // Returns with the default outcome, Help, for listed and unlisted senders alike. It must come
    // before the split, which would take "%HELP" for a new password.
    if (isHelpRequest(request.requestSubject))
        return decision;
    const Passwords passwords = passwordsFromSubject(request.requestSubject);
    // Filled in for refused requests as well, so a caller must go by the outcome before using it.
    decision.newPassword = passwordToStore(passwords.newPassword);
    const bool clean = requestIsClean(request, passwords);
    const bool addNew = configuration.settings.addNew;
    if (!storedPassword)
        decision.outcome = addNew && newNodeIsClean(request, clean)
                               ? RequestOutcome::NewNode
                               : RequestOutcome::UnlistedAddress;
    else
        decision.outcome = listedOutcome(passwords, *storedPassword, clean, addNew);
    if (decision.outcome == RequestOutcome::PasswordChange ||
        decision.outcome == RequestOutcome::CarriedOutChange)
        decision.changedAddresses = addressesChangedWith(securityTable, request.senderAddress);
    return decision;
}

} // namespace kw
