// SPDX-License-Identifier: MIT
#pragma once

#include "config/settings.h"
#include "replies/request.h"
#include "security/security_table.h"
#include "text/short_text.h"

#include <optional>
#include <string_view>
#include <vector>

namespace kw {

// What a message gets, decided without reading or changing anything: the
// rules for a request's addresses and passwords, and the one decision made
// from them. What each outcome does is in outcomes.h.

// The longest password the security table and a later load keep whole.
constexpr std::size_t longestPassword = passwordCapacity;

// Whether the old password of a request matches the stored one (both
// upper-cased). A stored "-", "!" or empty password protects nothing, so it
// never matches: otherwise anyone could take over such a link.
bool oldPasswordMatches(const ShortText& storedPassword, const ShortText& oldPassword);

// The bytes a new password may hold: printable ASCII without the ones a
// link's mailer reads otherwise (binkd takes "," as the start of the packet
// password, "%" and "&" for variables, drops quotes and backslashes) and
// without a blank.
bool isPasswordByte(unsigned char c);

// Whether a new password as received may go into the security list: no
// control byte, and with its leading and trailing blanks removed it is not
// empty, is not "-", has at most 20 characters, every byte is a password
// byte, and it does not start with "#" (a comment to binkd) or "!" (no
// session allowed). Anything else would read back as another password (or
// as no entry at all) in the next run, by the robot and by the mailer that
// shares the list, or cut the link off.
bool isAcceptableNewPassword(const ShortText& received);

// Whether an address text is one the robot adds to the list: canonical
// "zone:net/node.point", each a decimal without sign or leading zeros, the
// zone 1-65535, the others 0-65535, at most 20 characters. A mailer reads
// any other spelling of an address as the canonical one, so a second entry
// for a listed link could stand beside the first.
bool isCanonicalAddress(const ShortText& address);

// The password the list stores for a received one: without its leading and
// trailing blanks.
ShortText passwordToStore(const ShortText& received);

// True when destination equals one of the robot's addresses exactly.
bool isAddressedToRobot(const ShortText& destination, const RobotAkaTable& robotAkas);

// True when the sender is one of the robot's own addresses: such a message
// (an answer the robot sent to itself) is never a request, or the robot
// would answer its own answers run after run and add itself to the list.
bool isSentByRobot(const ShortText& sender, const RobotAkaTable& robotAkas);

// "%HELP" in any letter case, nothing around it.
bool isHelpRequest(const ShortText& subject);

struct Passwords {
    ShortText oldPassword;
    ShortText newPassword;
    bool hadComma = false;
};
// The trimmed subject split at its first comma; without a comma it is all
// the new password.
Passwords passwordsFromSubject(const ShortText& subject);

// True when the list already holds the new password of a request whose old
// password did not match: its subject held a comma and its new password,
// acceptable and without outer blanks, equals the stored one in upper case.
bool isCarriedOutChange(const Passwords& passwords, const ShortText& storedPassword);

// What a request gets.
enum class RequestOutcome {
    Help,
    PasswordChange,
    CarriedOutChange, // the list already holds the change: answered as one
    BadPassword,
    NewNode,   // unlisted, ADD_NEW on, the request clean
    AddedNode, // the list already holds the node this request added
    UnlistedAddress,
};

// The decision on one request and what its effects need.
struct RequestDecision {
    RequestOutcome outcome = RequestOutcome::Help;
    bool senderListed = false;
    // The password the list takes for a change or a new node: the subject's
    // new one, trimmed.
    ShortText newPassword;
    // For a change, made or found made: the sender and the addresses that
    // change with it (addressesChangedWith).
    std::vector<ShortText> changedAddresses;
};

// Decides what a message to destination from request's sender with its
// subject gets, given the security table (the sender's entry, or none:
// unlisted). Pure: it reads nothing else and changes nothing. A change or a
// new node needs a clean request (a password the list can hold back whole,
// a sender address without control bytes; for a new node a canonical
// address); an unclean change is a bad password, an unclean new node an
// unlisted address.
std::optional<RequestDecision> decideRequest(const ShortText& destination, const Request& request,
                                             const SecurityTable& securityTable,
                                             const Configuration& configuration);

} // namespace kw
