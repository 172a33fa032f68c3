#include "msgstore/message_header.h"

#include <algorithm>

namespace kw {

namespace {

// Offsets of the fields in the stored header.
constexpr std::size_t fromUserNameAt = 0;
constexpr std::size_t toUserNameAt = 36;
constexpr std::size_t subjectAt = 72;
constexpr std::size_t dateTimeAt = 144;
constexpr std::size_t timesReadAt = 164;
constexpr std::size_t destNodeAt = 166;
constexpr std::size_t origNodeAt = 168;
constexpr std::size_t costAt = 170;
constexpr std::size_t origNetAt = 172;
constexpr std::size_t destNetAt = 174;
constexpr std::size_t destZoneAt = 176;
constexpr std::size_t origZoneAt = 178;
constexpr std::size_t destPointAt = 180;
constexpr std::size_t origPointAt = 182;
constexpr std::size_t replyToAt = 184;
constexpr std::size_t attributeAt = 186;
constexpr std::size_t nextReplyAt = 188;

std::uint16_t wordAt(const unsigned char* bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void putWord(unsigned char* bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<unsigned char>(value & 0xFFu);
    bytes[offset + 1] = static_cast<unsigned char>(value >> 8);
}

template <std::size_t Width>
void copyField(unsigned char (&field)[Width], const unsigned char* bytes, std::size_t offset) {
    std::copy_n(bytes + offset, Width, field);
}

template <std::size_t Width>
void putField(unsigned char* bytes, std::size_t offset, const unsigned char (&field)[Width]) {
    std::copy_n(field, Width, bytes + offset);
}

} // namespace

MessageHeader decodeHeader(const unsigned char* bytes) {
    MessageHeader header;
    copyField(header.fromUserName, bytes, fromUserNameAt);
    copyField(header.toUserName, bytes, toUserNameAt);
    copyField(header.subject, bytes, subjectAt);
    copyField(header.dateTime, bytes, dateTimeAt);
    header.timesRead = wordAt(bytes, timesReadAt);
    header.destNode = wordAt(bytes, destNodeAt);
    header.origNode = wordAt(bytes, origNodeAt);
    header.cost = wordAt(bytes, costAt);
    header.origNet = wordAt(bytes, origNetAt);
    header.destNet = wordAt(bytes, destNetAt);
    header.destZone = wordAt(bytes, destZoneAt);
    header.origZone = wordAt(bytes, origZoneAt);
    header.destPoint = wordAt(bytes, destPointAt);
    header.origPoint = wordAt(bytes, origPointAt);
    header.replyTo = wordAt(bytes, replyToAt);
    header.attribute = wordAt(bytes, attributeAt);
    header.nextReply = wordAt(bytes, nextReplyAt);
    return header;
}

std::array<unsigned char, headerSize> encodeHeader(const MessageHeader& header) {
    std::array<unsigned char, headerSize> bytes{};
    putField(bytes.data(), fromUserNameAt, header.fromUserName);
    putField(bytes.data(), toUserNameAt, header.toUserName);
    putField(bytes.data(), subjectAt, header.subject);
    putField(bytes.data(), dateTimeAt, header.dateTime);
    putWord(bytes.data(), timesReadAt, header.timesRead);
    putWord(bytes.data(), destNodeAt, header.destNode);
    putWord(bytes.data(), origNodeAt, header.origNode);
    putWord(bytes.data(), costAt, header.cost);
    putWord(bytes.data(), origNetAt, header.origNet);
    putWord(bytes.data(), destNetAt, header.destNet);
    putWord(bytes.data(), destZoneAt, header.destZone);
    putWord(bytes.data(), origZoneAt, header.origZone);
    putWord(bytes.data(), destPointAt, header.destPoint);
    putWord(bytes.data(), origPointAt, header.origPoint);
    putWord(bytes.data(), replyToAt, header.replyTo);
    putWord(bytes.data(), attributeAt, header.attribute);
    putWord(bytes.data(), nextReplyAt, header.nextReply);
    return bytes;
}

} // namespace kw
