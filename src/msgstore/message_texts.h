#pragma once

#include "msgstore/current_message.h"
#include "text/short_text.h"

namespace kw {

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
