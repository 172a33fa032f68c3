// SPDX-License-Identifier: MIT
#include "msgstore/message_serial.h"

namespace kw {

namespace {

constexpr std::uint32_t multiplier = 134775813; // 0x08088405
constexpr std::uint32_t dayStride = 0x9E3779B9; // odd, spreads the days over the state
constexpr int serialLength = 8;

} // namespace

SerialGenerator seedSerialGenerator(const ClockReading& reading) {
    const std::uint32_t timeOfDay =
        ((static_cast<std::uint32_t>(reading.second) * 256u + reading.hundredths) << 16) +
        static_cast<std::uint32_t>(reading.hour) * 256u + reading.minute;
    const auto days = static_cast<std::uint32_t>(daysSinceEpoch(reading));
    return SerialGenerator{timeOfDay + days * dayStride};
}

std::uint32_t drawNumber(SerialGenerator& generator, std::uint32_t n) {
    generator.state = generator.state * multiplier + 1u;
    // The high half of the product scales the state to 0 to n - 1: state 0x80000000 with n = 15
    // gives 7.
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(generator.state) * n) >> 32);
}

ShortText nextSerial(SerialGenerator& generator) {
    ShortText serial;
    for (int k = 0; k < serialLength; ++k) {
        // 1 to 9 give "0" to "8", 10 to 15 give "a" to "f": never a "9".
        const std::uint32_t r = drawNumber(generator, 15) + 1;
        serial += static_cast<char>(r < 10 ? r + 47 : r + 87);
    }
    return serial;
}

} // namespace kw
