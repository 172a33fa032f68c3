// SPDX-License-Identifier: MIT
#include "platform/clock.h"

#include "platform/host_calls.h"

#include <cstdio>
#include <ctime>

namespace kw {

// Turns the host's time into calendar fields or minute text, and turns a calendar date back into a
// day number. Only readClock honours a test reading; unixSecondsNow asks the host clock
// regardless. daysSinceEpoch works on the fields alone, so a reading of the present moment gives
// the day number of the local date, which near midnight can differ from the UTC one.
ClockReading readClock(const Clock& clock) {
    if (clock.testReading)
        return *clock.testReading;
    timeval now{};
    host::gettimeofday(&now);
    std::tm local{};
    const std::time_t seconds = now.tv_sec;
    ::localtime_r(&seconds, &local);
    ClockReading reading;
    reading.year = static_cast<std::uint16_t>(local.tm_year + 1900);
    reading.month = static_cast<std::uint16_t>(local.tm_mon + 1);
    reading.day = static_cast<std::uint16_t>(local.tm_mday);
    reading.hour = static_cast<std::uint16_t>(local.tm_hour);
    reading.minute = static_cast<std::uint16_t>(local.tm_min);
    // A leap second can arrive as 60 and is held at 59.
    reading.second = static_cast<std::uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    reading.hundredths = static_cast<std::uint16_t>(now.tv_usec / 10000);
    return reading;
}

std::int64_t unixSecondsNow() {
    timeval now{};
    host::gettimeofday(&now);
    return static_cast<std::int64_t>(now.tv_sec);
}

std::string localMinuteText(std::int64_t unixSeconds) {
    std::tm local{};
    const std::time_t seconds = static_cast<std::time_t>(unixSeconds);
    ::localtime_r(&seconds, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
    return text;
}

std::int64_t daysSinceEpoch(const ClockReading& reading) {
    // Civil-from-days inverse (proleptic Gregorian calendar).
    const std::int64_t month = reading.month;
    // January and February count as the last months of the year before, which puts the leap day at
    // the year's end.
    const std::int64_t year = static_cast<std::int64_t>(reading.year) - (month <= 2 ? 1 : 0);
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear =
        (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + static_cast<std::int64_t>(reading.day) - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 1 March 1970 has era 4, yearOfEra 370, dayOfYear 0 and dayOfEra 135139: 584388 + 135139 -
    // 719468 = 59.
    return era * 146097 + dayOfEra - 719468;
}

} // namespace kw
