#pragma once

#include <cstdint>
#include <optional>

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

// The host clock, or a fixed reading that tests set.
struct Clock {
    std::optional<ClockReading> fixedReading;
};

// Local date and time now (or the fixed reading).
ClockReading readClock(const Clock& clock);

// Days since 1 January 1970 of the reading's date.
std::int64_t daysSinceEpoch(const ClockReading& reading);

} // namespace kw
