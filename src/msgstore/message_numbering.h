#pragma once

#include "text/short_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kw {

// Message numbers run from 1 to 65535; 1.msg belongs to the tosser, so an
// answer never gets a number below 2.
constexpr std::uint16_t highestMessageNumber = 65535;
constexpr std::uint16_t lowestAnswerNumber = 2;

// The number after number, from the highest back to the lowest answer number.
constexpr std::uint16_t followingMessageNumber(std::uint16_t number) {
    return number == highestMessageNumber ? lowestAnswerNumber
                                          : static_cast<std::uint16_t>(number + 1);
}

// The message number a stored message file name stands for: its base name
// (in front of the first ".") read by parseNumber's rules, when that value
// lies from 1 to 65535. Other names, negative ones included, stand for none.
std::optional<std::uint16_t> messageNumberOfName(std::string_view fileName);

// The number for a new message in directory: one above the highest in use,
// where 1.msg's replyTo field (the tosser's highwater mark) counts as in use
// when 1.msg holds a full header; past 65535 the lowest number from 2 up that
// no file uses. Never below 2.
std::uint16_t nextMessageNumber(const std::string& directory);

// The file name of that number, "N.msg", without the directory.
ShortText nextMessageName(const std::string& directory);

// directory joined with a file name ("" stands for the current directory).
std::string pathInDirectory(const std::string& directory, std::string_view name);

} // namespace kw
