#pragma once

#include "text/short_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kw {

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
