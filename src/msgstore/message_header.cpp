// SPDX-License-Identifier: MIT
#include "msgstore/message_header.h"

#include <algorithm>

namespace kw {

namespace {

// Offsets of the text fields in the stored header.
constexpr std::size_t fromUserNameAt = 0;
constexpr std::size_t toUserNameAt = 36;
constexpr std::size_t subjectAt = 72;
constexpr std::size_t dateTimeAt = 144;

// The 16-bit fields in the order and at the offsets they are stored at;
// decoding and encoding both read this one table.
struct WordField {
    // A pointer to member lets the same entry serve as source when encoding and as target when
    // decoding.
    std::uint16_t MessageHeader::*member;
    std::size_t offset;
};

// A field missing here would stay 0 after decoding and be written as zero bytes. The pairs do not
// share one order: destNode precedes origNode, but origNet precedes destNet.
constexpr WordField wordFields[] = {
    {&MessageHeader::timesRead, 164}, {&MessageHeader::destNode, 166},
    {&MessageHeader::origNode, 168},  {&MessageHeader::cost, 170},
    {&MessageHeader::origNet, 172},   {&MessageHeader::destNet, 174},
    {&MessageHeader::destZone, 176},  {&MessageHeader::origZone, 178},
    {&MessageHeader::destPoint, 180}, {&MessageHeader::origPoint, 182},
    {&MessageHeader::replyTo, 184},   {&MessageHeader::attribute, 186},
    {&MessageHeader::nextReply, 188},
};

// Bytes 0x81 0x01 give 0x81 + 0x100 = 385; unsigned bytes keep a high bit from spreading as a
// sign.
std::uint16_t wordAt(const unsigned char* bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void putWord(unsigned char* bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<unsigned char>(value & 0xFFu);
    bytes[offset + 1] = static_cast<unsigned char>(value >> 8);
}

// Width comes from the array type, so bytes behind a text's zero byte are copied too.
template <std::size_t Width>
void copyField(unsigned char (&field)[Width], const unsigned char* bytes, std::size_t offset) {
    std::copy_n(bytes + offset, Width, field);
}

template <std::size_t Width>
void putField(unsigned char* bytes, std::size_t offset, const unsigned char (&field)[Width]) {
    std::copy_n(field, Width, bytes + offset);
}

} // namespace

// The caller must supply at least headerSize readable bytes; nothing here checks it.
MessageHeader decodeHeader(const unsigned char* bytes) {
    MessageHeader header;
    copyField(header.fromUserName, bytes, fromUserNameAt);
    copyField(header.toUserName, bytes, toUserNameAt);
    copyField(header.subject, bytes, subjectAt);
    copyField(header.dateTime, bytes, dateTimeAt);
    for (const WordField& field : wordFields)
        header.*field.member = wordAt(bytes, field.offset);
    return header;
}

std::array<unsigned char, headerSize> encodeHeader(const MessageHeader& header) {
    std::array<unsigned char, headerSize> bytes{};
    putField(bytes.data(), fromUserNameAt, header.fromUserName);
    putField(bytes.data(), toUserNameAt, header.toUserName);
    putField(bytes.data(), subjectAt, header.subject);
    putField(bytes.data(), dateTimeAt, header.dateTime);
    for (const WordField& field : wordFields)
        putWord(bytes.data(), field.offset, header.*field.member);
    return bytes;
}

} // namespace kw
