#pragma once

#include "text/short_text.h"

#include <string>
#include <string_view>

namespace kw {

// Stands in for every password in a report line, whatever its value.
constexpr std::string_view passwordMask = "********";

// A text from a message as a report line shows it: bytes below 32 become "?",
// so no control byte from outside reaches the log or the console.
std::string shownText(const ShortText& text);

} // namespace kw
