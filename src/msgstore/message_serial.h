// SPDX-License-Identifier: MIT
#pragma once

#include "platform/clock.h"
#include "text/short_text.h"

#include <cstdint>

namespace kw {

// The generator of MSGID serials: a 32-bit linear congruential state.
struct SerialGenerator {
    std::uint32_t state = 0;
};

// Seeds the generator once per run from the clock reading:
//   timeOfDay = (seconds * 256 + hundredths) * 65536 + hours * 256 + minutes
//   state     = timeOfDay + daysSinceEpoch * 0x9E3779B9   (mod 2^32)
// The day count makes the same time of day on another date start elsewhere.
SerialGenerator seedSerialGenerator(const ClockReading& reading);

// A draw from 0 to n - 1: state := state * 134775813 + 1 (mod 2^32), then
// (state * n) div 2^32.
std::uint32_t drawNumber(SerialGenerator& generator, std::uint32_t n);

// The next 8 characters of the sequence, each one of "0"-"8" and "a"-"f".
ShortText nextSerial(SerialGenerator& generator);

} // namespace kw
