#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kw {

// SHA-256 (FIPS 180-4) of a byte string.
std::array<std::uint8_t, 32> sha256(std::string_view bytes);

// The digest in lower-case hexadecimal, 64 digits.
std::string sha256Hex(std::string_view bytes);

} // namespace kw
