/*
 * Offers date and time texts in a log style with full year and hundredths, and a shorter message
 * style.
 */
#pragma once

#include "platform/clock.h"
#include "text/short_text.h"

#include <cstdint>

namespace kw {

ShortText twoDigits(std::uint16_t value);
ShortText monthAbbrev(const ClockReading& reading);
// "05 Jan 1999"
ShortText logDateText(const ClockReading& reading);
// "09:04:03.07"
ShortText logTimeText(const ClockReading& reading);
// "05 Jan 99"
ShortText messageDateText(const ClockReading& reading);
// "09:04:03"
ShortText messageTimeText(const ClockReading& reading);

} // namespace kw
