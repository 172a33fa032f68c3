// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kw {

// The fixed header at the start of every FTS-0001 stored message.
constexpr std::size_t headerSize = 190;

struct MessageHeader {
    unsigned char fromUserName[36] = {};
    unsigned char toUserName[36] = {};
    unsigned char subject[72] = {};
    unsigned char dateTime[20] = {};
    std::uint16_t timesRead = 0;
    std::uint16_t destNode = 0;
    std::uint16_t origNode = 0;
    std::uint16_t cost = 0;
    std::uint16_t origNet = 0;
    std::uint16_t destNet = 0;
    std::uint16_t destZone = 0;
    std::uint16_t origZone = 0;
    std::uint16_t destPoint = 0;
    std::uint16_t origPoint = 0;
    std::uint16_t replyTo = 0;
    std::uint16_t attribute = 0;
    std::uint16_t nextReply = 0;
};

// The characters a name field and the subject field hold: each ends with a zero.
constexpr std::size_t nameFieldRoom = sizeof(MessageHeader::fromUserName) - 1;
constexpr std::size_t subjectFieldRoom = sizeof(MessageHeader::subject) - 1;

// Field by field at the header's offsets, 16-bit values least significant
// byte first, whatever the host's byte order and struct layout.
MessageHeader decodeHeader(const unsigned char* bytes);
std::array<unsigned char, headerSize> encodeHeader(const MessageHeader& header);

} // namespace kw
