// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kwtest {

// Offsets of the stored header, written out here so that the tests do not
// depend on the codec under test.
namespace at {
constexpr std::size_t fromUserName = 0;
constexpr std::size_t toUserName = 36;
constexpr std::size_t subject = 72;
constexpr std::size_t dateTime = 144;
constexpr std::size_t timesRead = 164;
constexpr std::size_t destNode = 166;
constexpr std::size_t origNode = 168;
constexpr std::size_t cost = 170;
constexpr std::size_t origNet = 172;
constexpr std::size_t destNet = 174;
constexpr std::size_t destZone = 176;
constexpr std::size_t origZone = 178;
constexpr std::size_t destPoint = 180;
constexpr std::size_t origPoint = 182;
constexpr std::size_t replyTo = 184;
constexpr std::size_t attribute = 186;
constexpr std::size_t nextReply = 188;
constexpr std::size_t text = 190;
} // namespace at

// 190 zero bytes to be filled by offset.
std::string zeroHeader();
// A 16-bit field at offset, least significant byte first.
void putWord(std::string& bytes, std::size_t offset, std::uint16_t value);
std::uint16_t wordAt(std::string_view bytes, std::size_t offset);
// Writes text and a zero byte (when it fits) at offset.
void putText(std::string& bytes, std::size_t offset, std::string_view text);

// An FTS-0001 stored message as the tests write and read it, built byte by
// byte here so that the robot's own reader and writer are checked against an
// independent picture of the format.
struct FtsMessage {
    std::string fromUserName;
    std::string toUserName;
    std::string subject;
    std::string dateTime = "21 Dec 26  22:15:07";
    std::uint16_t timesRead = 0, destNode = 0, origNode = 0, cost = 0, origNet = 0, destNet = 0,
                  destZone = 0, origZone = 0, destPoint = 0, origPoint = 0, replyTo = 0,
                  attribute = 0, nextReply = 0;
    std::string text; // everything from byte 190 on
};

// Bytes of a message: the 190-byte header (names zero-padded) and the text.
std::string encodeMessage(const FtsMessage& message);
// Decodes the header fields (names up to their zero byte) and the text.
FtsMessage decodeMessage(const std::string& bytes);
// The raw bytes of a header text field: offset and width.
std::string headerField(const std::string& bytes, std::size_t offset, std::size_t width);

// A netmail request from zone:net/node.point to the robot at zone:net/node,
// with INTL and, for points, FMPT lines, as a tosser writes it.
struct RequestFields {
    std::string fromName = "Ivan Petrov";
    std::string subject;
    int zone = 2, net = 5020, node = 1, point = 0;
    int robotZone = 2, robotNet = 5020, robotNode = 9, robotPoint = 0;
    std::string body = "Please change it.\r";
};
std::string requestMessage(const RequestFields& fields);

} // namespace kwtest
