/*
 * Builds the date and time texts of the log and of messages from one clock reading, using
 * zero-padded numbers and English month names.
 */
#include "report/date_texts.h"

#include "text/text_helpers.h"

#include <array>

namespace kw {

namespace {

constexpr std::array<const char*, 12> monthAbbreviations = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

// Pads but never cuts: 7 gives "07", 123 stays "123".
ShortText twoDigits(std::uint16_t value) {
    ShortText digits = numberText(value);
    return digits.size() == 1 ? "0" + digits : digits;
}

ShortText monthAbbrev(const ClockReading& reading) {
    if (reading.month < 1 || reading.month > 12)
        return ShortText("???");
    return ShortText(monthAbbreviations[reading.month - 1]);
}

ShortText logDateText(const ClockReading& reading) {
    return twoDigits(reading.day) + " " + monthAbbrev(reading) + " " + numberText(reading.year);
}

ShortText logTimeText(const ClockReading& reading) {
    return twoDigits(reading.hour) + ":" + twoDigits(reading.minute) + ":" +
           twoDigits(reading.second) + "." + twoDigits(reading.hundredths);
}

ShortText messageDateText(const ClockReading& reading) {
    const ShortText year = numberText(reading.year);
    // Takes the third and fourth digit, so 1999 gives "99". A year of fewer than four digits gives
    // no digits at all.
    const ShortText lastTwo(year.size() >= 4 ? year.view().substr(2, 2) : year.view().substr(0, 0));
    return twoDigits(reading.day) + " " + monthAbbrev(reading) + " " + lastTwo;
}

ShortText messageTimeText(const ClockReading& reading) {
    return twoDigits(reading.hour) + ":" + twoDigits(reading.minute) + ":" +
           twoDigits(reading.second);
}

} // namespace kw
