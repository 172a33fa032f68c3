#pragma once

#include "config/settings.h"
#include "text/short_text.h"

namespace kw {

// The robot address an answer to senderAddress is sent from: the first entry
// whose zone equals the sender's zone text, else the last entry. The table
// holds at least one entry whenever a request exists.
ShortText chooseAnswerAka(const RobotAkaTable& robotAkas, const ShortText& senderAddress);

} // namespace kw
