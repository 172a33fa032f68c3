// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kw {

// SHA-256 (FIPS 180-4), fed in pieces of any size.
struct Sha256 {
    std::array<std::uint32_t, 8> state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<std::uint8_t, 64> block{};
    std::size_t blockFill = 0;
    std::uint64_t length = 0; // bytes fed so far
};

void sha256Update(Sha256& hash, std::string_view bytes);
// The digest of everything fed; the hash is spent afterwards.
std::array<std::uint8_t, 32> sha256Final(Sha256& hash);

// The digest of one byte string.
std::array<std::uint8_t, 32> sha256(std::string_view bytes);

// A digest in lower-case hexadecimal, 64 digits.
std::string digestHex(const std::array<std::uint8_t, 32>& digest);

} // namespace kw
