// SPDX-License-Identifier: MIT
#include "text/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Published test vectors (FIPS 180-4 examples, NIST CAVS), and lengths around
// the block and padding boundaries (55, 56, 63, 64 bytes), whose digests
// were computed independently.
TEST(Sha256, GivesTheKnownDigests) {
    struct Case {
        std::string input;
        std::string digest;
    };
    // SHA-256 pads with one 0x80 byte and an eight-byte length. After 55 bytes this just fills the
    // 64-byte block (55 + 1 + 8); 56 bytes need a second one. The last input starts with a zero
    // byte, so its length is given: a plain literal would end there.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "m"
         "nopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string("\x00\xff\x1a\r\n", 5),
         "d20bd4b42c098506ea5e7551a11183b5aa90cc75635cca5b7a840d1b413e5269"},
    };
    // A failure names the input's length, as one input has a million bytes.
    for (const Case& c : cases)
        EXPECT_EQ(kw::digestHex(kw::sha256(c.input)), c.digest) << c.input.size() << " bytes";
}

// Fed in pieces of every size from 1 to 130, the digest is the same.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    std::string input;
    // The cast keeps the low eight bits. As 7 is odd, 256 different values pass before they
    // repeat, so neighbouring 64-byte blocks differ.
    for (int k = 0; k < 1000; ++k)
        input += static_cast<char>(k * 7 + 3);
    const std::string whole = kw::digestHex(kw::sha256(input));
    // The sizes run from less than one block to just over two (128 bytes).
    for (std::size_t piece = 1; piece <= 130; ++piece) {
        kw::Sha256 hash;
        // substr shortens the last piece: with 130 bytes a piece, seven pieces cover 910 and the
        // eighth holds 90.
        for (std::size_t at = 0; at < input.size(); at += piece)
            kw::sha256Update(hash, std::string_view(input).substr(at, piece));
        EXPECT_EQ(kw::digestHex(kw::sha256Final(hash)), whole) << "pieces of " << piece;
    }
}

} // namespace
