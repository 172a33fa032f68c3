#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kwtest {

// Offsets of the stored header, written out here so that fixtures do not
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
} // namespace at

// 190 zero bytes to be filled by offset.
inline std::string zeroHeader() {
    return std::string(190, '\0');
}

inline void putWord(std::string& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

inline std::uint16_t wordAt(std::string_view bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                      (static_cast<unsigned char>(bytes[offset + 1]) << 8));
}

// Writes text and a zero byte (when it fits) at offset.
inline void putText(std::string& bytes, std::size_t offset, std::string_view text) {
    bytes.replace(offset, text.size(), text);
    if (offset + text.size() < bytes.size())
        bytes[offset + text.size()] = '\0';
}

// A request header: from "Ivan Petrov" at net 100 node 2 to "Keywarden" at
// net 50 node 1, subject "OLD,NEW", with the carried fields holding values
// of their own.
inline std::string requestHeader() {
    std::string bytes = zeroHeader();
    putText(bytes, at::fromUserName, "Ivan Petrov");
    putText(bytes, at::toUserName, "Keywarden");
    putText(bytes, at::subject, "OLD,NEW");
    putText(bytes, at::dateTime, "01 Feb 24  10:20:30");
    putWord(bytes, at::timesRead, 3);
    putWord(bytes, at::destNode, 1);
    putWord(bytes, at::origNode, 2);
    putWord(bytes, at::cost, 7);
    putWord(bytes, at::origNet, 100);
    putWord(bytes, at::destNet, 50);
    putWord(bytes, at::destZone, 9);
    putWord(bytes, at::origZone, 8);
    putWord(bytes, at::destPoint, 11);
    putWord(bytes, at::origPoint, 12);
    putWord(bytes, at::replyTo, 0x1234);
    putWord(bytes, at::attribute, 1);
    putWord(bytes, at::nextReply, 0xBEEF);
    return bytes;
}

// Names the instances of a table-driven test by the name field of the case.
struct CaseName {
    template <typename Info> std::string operator()(const Info& testInfo) const {
        return testInfo.param.name;
    }
};

} // namespace kwtest
