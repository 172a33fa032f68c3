#pragma once

#include "text/short_text.h"

#include <string_view>

namespace kw {

// The longest password the security table and a later load keep whole.
constexpr std::size_t longestPassword = 20;

// The password binkd reads as "no password" for a link.
constexpr std::string_view noPassword = "-";

// Whether the old password of a request matches the stored one (both
// upper-cased). A stored "-" or empty password protects nothing, so it
// never matches: otherwise anyone could take over such a link.
bool oldPasswordMatches(const ShortText& storedPassword, const ShortText& oldPassword);

// Whether a new password as received may go into the security list: no
// control byte, and with its leading and trailing blanks removed it is not
// empty, is not "-", holds no blank and has at most 20 characters ("-"
// would leave the link without a password). Anything else would
// read back as another password (or as no entry at all) in the next run, by
// the robot and by the mailer that shares the list.
bool isAcceptableNewPassword(const ShortText& received);

// The password the list stores for a received one: without its leading and
// trailing blanks.
ShortText passwordToStore(const ShortText& received);

} // namespace kw
