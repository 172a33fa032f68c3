// SPDX-License-Identifier: MIT
#include "msgstore/current_message.h"

#include "text/text_helpers.h"

namespace kw {

namespace {

// Takes what stands before the first ":": "2:240/1" gives "2".
ShortText zoneText(const ShortText& text) {
    return extractWord(1, text, CharSet::of(":"));
}

ShortText addressText(const ShortText& zone, std::uint16_t net, std::uint16_t node,
                      std::uint16_t point) {
    return zone + ":" + numberText(net) + "/" + numberText(node) + "." + numberText(point);
}

} // namespace

ShortText senderAddressText(const CurrentMessage& message) {
    // The origin is the second word: "2:240/1 2:301/7" yields "2:301/7" and so zone "2".
    const ShortText origin = extractWord(2, ShortText(message.intl), CharSet::of(" "));
    return addressText(zoneText(origin), message.header.origNet, message.header.origNode,
                       message.fmpt);
}

ShortText destinationAddressText(const CurrentMessage& message) {
    // The destination stands first in the INTL text, so its first ":" already ends the right zone.
    return addressText(zoneText(ShortText(message.intl)), message.header.destNet,
                       message.header.destNode, message.topt);
}

ShortText fromUserNameText(const CurrentMessage& message) {
    return zeroFieldToText(message.header.fromUserName, sizeof message.header.fromUserName);
}

ShortText toUserNameText(const CurrentMessage& message) {
    return zeroFieldToText(message.header.toUserName, sizeof message.header.toUserName);
}

ShortText dateTimeText(const CurrentMessage& message) {
    return zeroFieldToText(message.header.dateTime, sizeof message.header.dateTime);
}

ShortText subjectText(const CurrentMessage& message) {
    return zeroFieldToText(message.header.subject, sizeof message.header.subject);
}

} // namespace kw
