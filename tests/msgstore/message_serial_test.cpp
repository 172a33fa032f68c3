// SPDX-License-Identifier: MIT
#include "msgstore/message_serial.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

kw::ClockReading readingAt(std::uint16_t year, std::uint16_t month, std::uint16_t day,
                           std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
                           std::uint16_t hundredths) {
    kw::ClockReading reading;
    reading.year = year;
    reading.month = month;
    reading.day = day;
    reading.hour = hour;
    reading.minute = minute;
    reading.second = second;
    reading.hundredths = hundredths;
    return reading;
}

TEST(SerialGenerator, SeedMixesTimeOfDayWithTheDayCount) {
    // 1 January 1970 is day 0: the seed is the time of day alone,
    // (56 * 256 + 78) * 65536 + 12 * 256 + 34 = 0x384E0C22.
    EXPECT_EQ(0x384E0C22u, kw::seedSerialGenerator(readingAt(1970, 1, 1, 12, 34, 56, 78)).state);
    // 15 March 2024 is day 19797: 0x384E0C22 + 19797 * 0x9E3779B9 mod 2^32.
    EXPECT_EQ(0x70561B8Fu, kw::seedSerialGenerator(readingAt(2024, 3, 15, 12, 34, 56, 78)).state);
}

// One step is state * 134775813 + 1 mod 2^32, and the result is the new state times the limit,
// divided by 2^32. For 0xF7F77BFC and 15 that is 14.53, cut to 14, the largest result possible.
TEST(SerialGenerator, DrawAdvancesTheStateThenScalesIt) {
    kw::SerialGenerator generator{0};
    EXPECT_EQ(0u, kw::drawNumber(generator, 15)); // state 1: 15 div 2^32
    EXPECT_EQ(1u, generator.state);
    EXPECT_EQ(0u, kw::drawNumber(generator, 15)); // state 134775814
    EXPECT_EQ(134775814u, generator.state);
    generator.state = 0xFFFFFFFFu;
    // 0xFFFFFFFF * 134775813 + 1 = -134775812 mod 2^32 = 0xF7F77BFC.
    EXPECT_EQ(14u, kw::drawNumber(generator, 15));
    EXPECT_EQ(0xF7F77BFCu, generator.state);
}

TEST(SerialGenerator, SerialsOfFixedReadingsMatchTheDefinition) {
    // Seed 0: states 1, 134775814, ... draw 0, 0, 12, 3, 4, 10, 4, 2; plus one
    // that is 1, 1, 13, 4, 5, 11, 5, 3, and 1..9 give "0".."8", 10..15 "a".."f".
    kw::SerialGenerator fromZero{0};
    EXPECT_EQ("00d34b42", kw::nextSerial(fromZero).str());
    // Continues from the state that the first eight draws left behind, hence a different serial.
    EXPECT_EQ("56171d04", kw::nextSerial(fromZero).str());

    kw::SerialGenerator generator = kw::seedSerialGenerator(readingAt(2024, 3, 15, 12, 34, 56, 78));
    EXPECT_EQ("ec08d44a", kw::nextSerial(generator).str());
    EXPECT_EQ("a05b61b0", kw::nextSerial(generator).str());
}

// One day more adds 0x9E3779B9 to the seed, so equal times of day on neighbouring dates do not
// start the same sequence.
TEST(SerialGenerator, SameTimeOfDayOnTwoDatesGivesDifferentSerials) {
    kw::SerialGenerator monday = kw::seedSerialGenerator(readingAt(2024, 3, 15, 12, 34, 56, 78));
    kw::SerialGenerator tuesday = kw::seedSerialGenerator(readingAt(2024, 3, 16, 12, 34, 56, 78));
    EXPECT_EQ("31b62834", kw::nextSerial(tuesday).str());
    EXPECT_NE(kw::nextSerial(monday).str(), "31b62834");
}

TEST(SerialGenerator, OneRunDrawsDistinctSerialsOfTheAllowedCharacters) {
    kw::SerialGenerator generator = kw::seedSerialGenerator(readingAt(2024, 3, 15, 23, 59, 59, 99));
    std::set<std::string> seen;
    for (int k = 0; k < 2000; ++k) {
        const std::string serial = kw::nextSerial(generator).str();
        ASSERT_EQ(8u, serial.size());
        // The digit 9 is missing on purpose: draws 1 to 9 map to "0" to "8" and 10 to 15 to the
        // letters, which makes 15 characters.
        EXPECT_EQ(std::string::npos, serial.find_first_not_of("012345678abcdef")) << serial;
        // insert reports false in second when the serial was already in the set.
        EXPECT_TRUE(seen.insert(serial).second) << "repeated " << serial;
    }
}

} // namespace
