#pragma once

#include "text/short_text.h"

namespace kw {

// The longest password the security table and a later load keep whole.
constexpr std::size_t longestPassword = 20;

// Whether a new password as received may go into the security list: no
// control byte, and with its leading and trailing blanks removed it is not
// empty, holds no blank and has at most 20 characters. Anything else would
// read back as another password (or as no entry at all) in the next run, by
// the robot and by the mailer that shares the list.
bool isAcceptableNewPassword(const ShortText& received);

// True when a text holds a byte below 32: such a text from a message never
// reaches the security list.
bool holdsControlByte(const ShortText& text);

// The password the list stores for a received one: without its leading and
// trailing blanks.
ShortText passwordToStore(const ShortText& received);

} // namespace kw
