#include "support/fts_message.h"

#include <stdexcept>

namespace kwtest {

namespace {

void putText(std::string& bytes, const std::string& text, std::size_t width) {
    std::string field = text.substr(0, width - 1);
    field.resize(width, '\0');
    bytes += field;
}

void putWord(std::string& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>(value >> 8));
}

std::uint16_t wordAt(const std::string& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                      (static_cast<unsigned char>(bytes[offset + 1]) << 8));
}

std::string textAt(const std::string& bytes, std::size_t offset, std::size_t width) {
    const std::string field = bytes.substr(offset, width);
    return field.substr(0, field.find('\0'));
}

} // namespace

std::string encodeMessage(const FtsMessage& m) {
    std::string bytes;
    putText(bytes, m.fromUserName, 36);
    putText(bytes, m.toUserName, 36);
    putText(bytes, m.subject, 72);
    putText(bytes, m.dateTime, 20);
    for (std::uint16_t word :
         {m.timesRead, m.destNode, m.origNode, m.cost, m.origNet, m.destNet, m.destZone, m.origZone,
          m.destPoint, m.origPoint, m.replyTo, m.attribute, m.nextReply})
        putWord(bytes, word);
    return bytes + m.text;
}

FtsMessage decodeMessage(const std::string& bytes) {
    if (bytes.size() < 190)
        throw std::runtime_error("stored message shorter than its header");
    FtsMessage m;
    m.fromUserName = textAt(bytes, 0, 36);
    m.toUserName = textAt(bytes, 36, 36);
    m.subject = textAt(bytes, 72, 72);
    m.dateTime = textAt(bytes, 144, 20);
    std::uint16_t* words[] = {&m.timesRead, &m.destNode,  &m.origNode, &m.cost,      &m.origNet,
                              &m.destNet,   &m.destZone,  &m.origZone, &m.destPoint, &m.origPoint,
                              &m.replyTo,   &m.attribute, &m.nextReply};
    for (std::size_t k = 0; k < 13; ++k)
        *words[k] = wordAt(bytes, 164 + 2 * k);
    m.text = bytes.substr(190);
    return m;
}

std::string headerField(const std::string& bytes, std::size_t offset, std::size_t width) {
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
    std::string text = "\x01INTL " + std::to_string(fields.robotZone) + ":" +
                       std::to_string(fields.robotNet) + "/" + std::to_string(fields.robotNode) +
                       " " + std::to_string(fields.zone) + ":" + std::to_string(fields.net) + "/" +
                       std::to_string(fields.node) + "\r";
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
    text.push_back('\0');
    m.text = text;
    return encodeMessage(m);
}

} // namespace kwtest
