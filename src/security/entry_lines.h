#pragma once

#include "text/short_text.h"

#include <string>
#include <string_view>

namespace kw {

// The lines the robot writes into a security list (without line end).

// The address padded with spaces to 21 characters, then the password
// upper-cased; an address of 21 characters or more gets one space.
std::string plainEntryLine(const ShortText& address, const ShortText& password);

// " Password " + address + " " + the password upper-cased.
std::string blockEntryLine(const ShortText& address, const ShortText& password);

// The lines that open and close a Block section the robot writes itself.
constexpr std::string_view blockOpeningLine = "Define Security";
constexpr std::string_view blockClosingLine = "End";

} // namespace kw
