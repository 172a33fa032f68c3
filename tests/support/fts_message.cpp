// SPDX-License-Identifier: MIT
#include "support/fts_message.h"

#include <iterator>
#include <stdexcept>

namespace kwtest {

namespace {

// Builds and parses stored messages as byte strings for tests. encodeMessage lays text fields and
// 16-bit words over a zeroed header and appends the text; decodeMessage reads them back through
// the same field descriptors and offset table, so both directions share one layout. requestMessage
// fills an FtsMessage, puts control lines ahead of the body and passes it to encodeMessage. The
// put functions change a string in place and need it to reach the given offset already.
struct TextField {
    std::size_t offset;
    std::size_t width;
};
constexpr TextField fromField{at::fromUserName, 36}, toField{at::toUserName, 36},
    subjectField{at::subject, 72}, dateField{at::dateTime, 20};

// A text field as a tosser writes it: at most width - 1 characters, the
// rest zero bytes.
void putField(std::string& bytes, TextField field, const std::string& text) {
    // Clipping keeps a long value out of the next field: a 40-character name in a 36-byte field is
    // cut to 35, and putText puts the zero in the last byte.
    putText(bytes, field.offset, std::string_view(text).substr(0, field.width - 1));
}

std::string fieldText(const std::string& bytes, TextField field) {
    // Cutting to the width first keeps the search inside this field. With no zero byte, find gives
    // npos and the full width is returned.
    const std::string text = bytes.substr(field.offset, field.width);
    return text.substr(0, text.find('\0'));
}

// The 16-bit fields in header order.
constexpr std::size_t wordOffsets[] = {at::timesRead, at::destNode,  at::origNode, at::cost,
                                       at::origNet,   at::destNet,   at::destZone, at::origZone,
                                       at::destPoint, at::origPoint, at::replyTo,  at::attribute,
                                       at::nextReply};

} // namespace

std::string zeroHeader() {
    return std::string(at::text, '\0');
}

void putWord(std::string& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

std::uint16_t wordAt(std::string_view bytes, std::size_t offset) {
    // The unsigned casts prevent sign extension. 5020 is stored as 9C 13; a signed 9C would fill
    // the high byte with ones and give FF9C.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                      (static_cast<unsigned char>(bytes[offset + 1]) << 8));
}

void putText(std::string& bytes, std::size_t offset, std::string_view text) {
    // As many bytes are replaced as written, so the length stays the same unless the text runs
    // past the end, which makes the string grow.
    bytes.replace(offset, text.size(), text);
    if (offset + text.size() < bytes.size())
        bytes[offset + text.size()] = '\0';
}

std::string encodeMessage(const FtsMessage& m) {
    std::string bytes = zeroHeader();
    putField(bytes, fromField, m.fromUserName);
    putField(bytes, toField, m.toUserName);
    putField(bytes, subjectField, m.subject);
    putField(bytes, dateField, m.dateTime);
    // Paired with wordOffsets by index, so both lists must keep the same order: words[5], destNet,
    // goes to offset 174.
    const std::uint16_t words[] = {m.timesRead, m.destNode,  m.origNode, m.cost,      m.origNet,
                                   m.destNet,   m.destZone,  m.origZone, m.destPoint, m.origPoint,
                                   m.replyTo,   m.attribute, m.nextReply};
    for (std::size_t k = 0; k < std::size(words); ++k)
        putWord(bytes, wordOffsets[k], words[k]);
    return bytes + m.text;
}

FtsMessage decodeMessage(const std::string& bytes) {
    // Exactly 190 bytes is accepted and gives an empty text.
    if (bytes.size() < at::text)
        throw std::runtime_error("stored message shorter than its header");
    FtsMessage m;
    m.fromUserName = fieldText(bytes, fromField);
    m.toUserName = fieldText(bytes, toField);
    m.subject = fieldText(bytes, subjectField);
    m.dateTime = fieldText(bytes, dateField);
    // Pointers to the members, in the order of wordOffsets, let the loop fill them.
    std::uint16_t* words[] = {&m.timesRead, &m.destNode,  &m.origNode, &m.cost,      &m.origNet,
                              &m.destNet,   &m.destZone,  &m.origZone, &m.destPoint, &m.origPoint,
                              &m.replyTo,   &m.attribute, &m.nextReply};
    for (std::size_t k = 0; k < std::size(words); ++k)
        *words[k] = wordAt(bytes, wordOffsets[k]);
    m.text = bytes.substr(at::text);
    return m;
}

std::string headerField(const std::string& bytes, std::size_t offset, std::size_t width) {
    // Unlike fieldText, this keeps the zero bytes, so padding can be compared too.
    return bytes.substr(offset, width);
}

std::string requestMessage(const RequestFields& fields) {
    FtsMessage m;
    m.fromUserName = fields.fromName;
    m.toUserName = "Keywarden";
    m.subject = fields.subject;
    m.origZone = static_cast<std::uint16_t>(fields.zone);
    m.origNet = static_cast<std::uint16_t>(fields.net);
    m.origNode = static_cast<std::uint16_t>(fields.node);
    m.origPoint = static_cast<std::uint16_t>(fields.point);
    m.destZone = static_cast<std::uint16_t>(fields.robotZone);
    m.destNet = static_cast<std::uint16_t>(fields.robotNet);
    m.destNode = static_cast<std::uint16_t>(fields.robotNode);
    m.destPoint = static_cast<std::uint16_t>(fields.robotPoint);
    m.attribute = 0x0101;
    m.timesRead = 3;
    m.cost = 7;
    m.replyTo = 0;
    m.nextReply = 0;
    // Destination comes first, then origin, both without points: the defaults give "2:5020/9
    // 2:5020/1".
    std::string text = "\x01INTL " + std::to_string(fields.robotZone) + ":" +
                       std::to_string(fields.robotNet) + "/" + std::to_string(fields.robotNode) +
                       " " + std::to_string(fields.zone) + ":" + std::to_string(fields.net) + "/" +
                       std::to_string(fields.node) + "\r";
    // The literal is split because F is a hex digit: "\x01F" would be read as the single character
    // 1F.
    if (fields.point != 0)
        text += "\x01"
                "FMPT " +
                std::to_string(fields.point) + "\r";
    if (fields.robotPoint != 0)
        text += "\x01TOPT " + std::to_string(fields.robotPoint) + "\r";
    text += "\x01MSGID: " + std::to_string(fields.zone) + ":" + std::to_string(fields.net) + "/" +
            std::to_string(fields.node) + (fields.point ? "." + std::to_string(fields.point) : "") +
            " 1234abcd\r";
    text += fields.body;
    // encodeMessage adds no terminator after the text, so the closing zero must be part of it.
    text.push_back('\0');
    m.text = text;
    return encodeMessage(m);
}

} // namespace kwtest
