// SPDX-License-Identifier: MIT
#include "msgstore/answer_message.h"

#include "text/text_helpers.h"
#include "text/text_lines.h"

#include <algorithm>

namespace kw {

namespace {

// An address text cut at its separators: zone before ":", net up to "/",
// node up to ".", point behind it. A part whose separator is missing is
// empty (a text without ":" has no zone and starts with its net).
struct AddressParts {
    std::string_view zone;
    std::string_view net;
    std::string_view node;
    std::string_view point;
    std::string_view withoutZoneAndPoint; // "net/node"
};

AddressParts addressParts(std::string_view address) {
    AddressParts parts;
    std::size_t netStart = 0;
    if (const std::size_t colon = address.find(':'); colon != std::string_view::npos) {
        parts.zone = address.substr(0, colon);
        netStart = colon + 1;
    }
    const std::size_t slash = address.find('/', netStart);
    const std::size_t dot = address.find('.', slash == std::string_view::npos ? netStart : slash);
    const std::size_t netEnd = std::min(slash, dot);
    parts.net = address.substr(netStart, std::min(netEnd, address.size()) - netStart);
    if (slash != std::string_view::npos)
        parts.node = address.substr(slash + 1, std::min(dot, address.size()) - (slash + 1));
    if (dot != std::string_view::npos)
        parts.point = address.substr(dot + 1);
    parts.withoutZoneAndPoint = address.substr(netStart, std::min(dot, address.size()) - netStart);
    return parts;
}

// Address words that are not numbers keep parseNumber's failure position.
std::uint16_t wordValue(std::string_view word) {
    return numberOrFailurePosition(ShortText(word));
}

std::uint16_t pointValue(std::string_view word) {
    return word.empty() ? 0 : wordValue(word);
}

// A zone that is not a number is unknown: 0.
std::uint16_t zoneValue(std::string_view zone) {
    std::int16_t value = 0;
    return parseNumber(ShortText(zone), value) ? static_cast<std::uint16_t>(value) : 0;
}

// The fields one side of the answer's address goes to: net and node in the
// header, the point both in its kludge (FMPT or TOPT) and in the header.
struct AddressFields {
    std::uint16_t& net;
    std::uint16_t& node;
    std::uint16_t& kludgePoint;
    std::uint16_t& headerPoint;
};

void setAddressFields(const AddressParts& parts, const AddressFields& fields) {
    fields.net = wordValue(parts.net);
    fields.node = wordValue(parts.node);
    fields.kludgePoint = pointValue(parts.point);
    fields.headerPoint = fields.kludgePoint;
}

ShortText addressWithoutPoint(std::string_view zone, const AddressParts& parts) {
    return ShortText(zone) + ":" + parts.withoutZoneAndPoint;
}

// Rebuilds the INTL text and the destination zone from both answer addresses.
void composeAnswerRouting(CurrentMessage& message) {
    const AddressParts origin = addressParts(message.answerOrigin.view());
    const AddressParts destination = addressParts(message.answerDestination.view());
    // The robot address as configured, up to its point part, character for
    // character: an address written without a zone gets no ":".
    const std::string_view originText = message.answerOrigin.view();
    const ShortText originWord(originText.substr(0, originText.find('.')));
    ShortText destinationWord;
    if (!message.answerDestination.empty()) {
        const std::string_view zone = destination.zone.empty() ? origin.zone : destination.zone;
        destinationWord = addressWithoutPoint(zone, destination);
        message.header.destZone = zoneValue(zone);
    }
    message.intl = CappedText<40>(destinationWord + " " + originWord);
}

template <std::size_t Width>
void setTextField(unsigned char (&field)[Width], const ShortText& text) {
    std::fill_n(field, Width, static_cast<unsigned char>(' '));
    textToZeroField(text, field, Width);
}

} // namespace

void setAnswerOrigin(CurrentMessage& message, const ShortText& address) {
    message.answerOrigin = address;
    const AddressParts parts = addressParts(address.view());
    setAddressFields(parts, {message.header.origNet, message.header.origNode, message.fmpt,
                             message.header.origPoint});
    message.header.origZone = zoneValue(parts.zone);
    composeAnswerRouting(message);
}

// composeAnswerRouting sets the destination's zone field: a destination
// without a zone of its own takes the origin's.
void setAnswerDestination(CurrentMessage& message, const ShortText& address) {
    message.answerDestination = address;
    setAddressFields(addressParts(address.view()), {message.header.destNet, message.header.destNode,
                                                    message.topt, message.header.destPoint});
    composeAnswerRouting(message);
}

void setFromUserName(CurrentMessage& message, const ShortText& text) {
    setTextField(message.header.fromUserName, text);
}

void setToUserName(CurrentMessage& message, const ShortText& text) {
    setTextField(message.header.toUserName, text);
}

void setSubject(CurrentMessage& message, const ShortText& text) {
    setTextField(message.header.subject, text);
}

void setDateTime(CurrentMessage& message, const ShortText& text) {
    setTextField(message.header.dateTime, text);
}

void setAttribute(CurrentMessage& message, std::uint16_t value) {
    message.header.attribute = value;
}

namespace {

void appendKludgeLine(AnswerMessage& answer, std::string_view prefix, std::string_view value) {
    answer.bytes += '\x01';
    answer.bytes += prefix;
    answer.bytes += value;
    answer.bytes += crlf;
}

} // namespace

AnswerMessage beginAnswer(const CurrentMessage& message, SerialGenerator& serials) {
    AnswerMessage answer;
    const auto header = encodeHeader(message.header);
    answer.bytes.assign(reinterpret_cast<const char*>(header.data()), header.size());
    appendKludgeLine(answer, "INTL ", message.intl.view());
    appendKludgeLine(answer,
                     "MSGID: ", (senderAddressText(message) + " " + nextSerial(serials)).view());
    appendKludgeLine(answer, "FMPT ", numberText(message.fmpt).view());
    appendKludgeLine(answer, "TOPT ", numberText(message.topt).view());
    return answer;
}

void appendAnswerLine(AnswerMessage& answer, std::string_view line) {
    answer.bytes += line;
    answer.bytes += crlf;
}

} // namespace kw
