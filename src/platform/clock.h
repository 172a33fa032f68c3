// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kw {

struct ClockReading {
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t hundredths = 0;
};

// The host clock. Tests set testReading to fix what readClock returns; the
// robot never sets it.
struct Clock {
    std::optional<ClockReading> testReading;
};

// Local date and time now (or the test's reading).
ClockReading readClock(const Clock& clock);

// Seconds since 1970 (UTC) now, from the host clock.
std::int64_t unixSecondsNow();

// Local date and time of Unix seconds as "YYYY-MM-DD HH:MM".
std::string localMinuteText(std::int64_t unixSeconds);

// Days since 1 January 1970 of the reading's date.
std::int64_t daysSinceEpoch(const ClockReading& reading);

} // namespace kw
