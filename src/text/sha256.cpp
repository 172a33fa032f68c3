// SPDX-License-Identifier: MIT
#include "text/sha256.h"

#include <bit>

namespace kw {

namespace {

// Computes SHA-256 over bytes given in one call or in several pieces. Updates compress each full
// block of 64 bytes into the running state and keep the rest in the hash's own block until more
// bytes arrive. The final step pads that rest, compresses it and writes the state out as the
// digest. It changes the hash as it does so, so a finished hash must not be updated or finished
// again.
constexpr std::array<std::uint32_t, 64> roundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

using State = std::array<std::uint32_t, 8>;

// Reads exactly 64 bytes from block and mixes them into state, which carries the result from one
// block to the next.
void compressBlock(State& state, const std::uint8_t* block) {
    std::array<std::uint32_t, 64> w{};
    // Words are big-endian whatever the host: bytes 61 62 63 80 (hex) give 0x61626380.
    for (std::size_t t = 0; t < 16; ++t)
        w[t] = (std::uint32_t{block[4 * t]} << 24) | (std::uint32_t{block[4 * t + 1]} << 16) |
               (std::uint32_t{block[4 * t + 2]} << 8) | std::uint32_t{block[4 * t + 3]};
    // Each further word is made from four earlier ones; the sums wrap modulo 2^32, as the
    // algorithm requires.
    for (std::size_t t = 16; t < 64; ++t) {
        const std::uint32_t s0 =
            std::rotr(w[t - 15], 7) ^ std::rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const std::uint32_t s1 =
            std::rotr(w[t - 2], 17) ^ std::rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (std::size_t t = 0; t < 64; ++t) {
        const std::uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + s1 + choice + roundConstants[t] + w[t];
        const std::uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = s0 + majority;
        // The shift runs from h down to a, so each variable is read before it is overwritten.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

} // namespace

void sha256Update(Sha256& hash, std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t size = bytes.size();
    // Counts the bytes of every call, as the padding ends with the total length.
    hash.length += size;
    // A block begun earlier is filled first, to keep the bytes in order: with 60 held and 10 new
    // ones, 4 complete the block and 6 are left for the loops below.
    if (hash.blockFill > 0) {
        while (size > 0 && hash.blockFill < hash.block.size()) {
            hash.block[hash.blockFill++] = *data++;
            --size;
        }
        if (hash.blockFill < hash.block.size())
            return;
        compressBlock(hash.state, hash.block.data());
        hash.blockFill = 0;
    }
    for (; size >= 64; data += 64, size -= 64)
        compressBlock(hash.state, data);
    // The block is empty here and at most 63 bytes remain, so it never ends up full.
    for (; size > 0; --size)
        hash.block[hash.blockFill++] = *data++;
}

std::array<std::uint8_t, 32> sha256Final(Sha256& hash) {
    // The bit 1, zeros and the length in bits close the last block (or two).
    const std::uint64_t bitLength = hash.length * 8;
    // There is room for this byte, since an update leaves at most 63 in the block.
    hash.block[hash.blockFill++] = 0x80;
    // The length needs the last 8 bytes. A message of 55 bytes fills 56 with the 0x80 and fits one
    // block; one of 56 bytes fills 57 and needs a second.
    if (hash.blockFill > 56) {
        while (hash.blockFill < 64)
            hash.block[hash.blockFill++] = 0;
        compressBlock(hash.state, hash.block.data());
        hash.blockFill = 0;
    }
    while (hash.blockFill < 56)
        hash.block[hash.blockFill++] = 0;
    // Stored big-endian: for 3 bytes of input, 24 bits, the last byte becomes 0x18 and the seven
    // before it 0.
    for (std::size_t k = 0; k < 8; ++k)
        hash.block[63 - k] = static_cast<std::uint8_t>(bitLength >> (8 * k));
    compressBlock(hash.state, hash.block.data());
    std::array<std::uint8_t, 32> digest{};
    for (std::size_t k = 0; k < 8; ++k)
        for (std::size_t b = 0; b < 4; ++b)
            digest[4 * k + b] = static_cast<std::uint8_t>(hash.state[k] >> (24 - 8 * b));
    return digest;
}

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
    Sha256 hash;
    sha256Update(hash, bytes);
    return sha256Final(hash);
}

std::string digestHex(const std::array<std::uint8_t, 32>& digest) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

} // namespace kw
