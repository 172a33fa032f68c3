// SPDX-License-Identifier: MIT
#pragma once

#include "text/short_text.h"

#include <optional>
#include <string_view>

namespace kw {

// An address as the operator types it, "zone:net/node" or
// "zone:net/node.point", each number decimal from 0 to 65535, as the address
// text the robot compares: "zone:net/node.point" without leading zeros, the
// point ".0" when none is given. None for anything else.
std::optional<ShortText> canonicalAddress(std::string_view typed);

// The point number of a canonical address text.
bool isPointZero(const ShortText& canonical);

} // namespace kw
