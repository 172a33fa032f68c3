// SPDX-License-Identifier: MIT
#pragma once

#include "msgstore/message_header.h"
#include "text/short_text.h"

#include <cstdint>

namespace kw {

// The stored message being read, or the answer being built on top of it.
// One record for the whole run; every read replaces all of its fields.
struct CurrentMessage {
    MessageHeader header;
    std::uint16_t fmpt = 0; // origin point
    std::uint16_t topt = 0; // destination point
    CappedText<40> intl;    // "destination origin", upper case, no points
    CappedText<40> msgId;   // "origin serial", upper case
    CappedText<40> pid;     // upper case
    // The body is read past and kept nowhere: nothing uses it.
    // The addresses the answer setters were given last (empty after a read):
    // the answer's INTL line and zone fields are made from both of them.
    ShortText answerOrigin;
    ShortText answerDestination;
};

// Address texts "zone:net/node.point" of the message as it stands: the zones
// from the INTL text (empty without one), the rest from header and points.
ShortText senderAddressText(const CurrentMessage& message);
ShortText destinationAddressText(const CurrentMessage& message);

// The header's text fields, up to their zero byte (or their whole width).
ShortText fromUserNameText(const CurrentMessage& message);
ShortText toUserNameText(const CurrentMessage& message);
ShortText dateTimeText(const CurrentMessage& message);
ShortText subjectText(const CurrentMessage& message);

} // namespace kw
