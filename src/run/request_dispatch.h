#pragma once

#include "config/settings.h"
#include "run/run_records.h"
#include "text/short_text.h"

namespace kw {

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

// Decides whether the current message is a request and carries out its one
// outcome. Messages to other addresses, and messages from the robot's own
// addresses, are left alone without any output.
void handleMessage(RunRecords& records);

} // namespace kw
