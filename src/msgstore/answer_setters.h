#pragma once

#include "msgstore/current_message.h"
#include "text/short_text.h"

#include <cstdint>

namespace kw {

// Private, Kill/Sent and Local: the attribute of every answer.
constexpr std::uint16_t answerAttribute = 385;

// The answer comes from / goes to this address text ("zone:net/node.point").
// Net, node and point are read by their separators; the INTL text becomes
// "destination origin" without points, a destination without zone taking the
// origin's zone; the header's zone and point fields follow the addresses.
void setAnswerOrigin(CurrentMessage& message, const ShortText& address);
void setAnswerDestination(CurrentMessage& message, const ShortText& address);

// Fill the header field with spaces, then write at most its width - 1
// characters and a zero byte.
void setFromUserName(CurrentMessage& message, const ShortText& text);
void setToUserName(CurrentMessage& message, const ShortText& text);
void setSubject(CurrentMessage& message, const ShortText& text);
void setDateTime(CurrentMessage& message, const ShortText& text);

void setAttribute(CurrentMessage& message, std::uint16_t value);

} // namespace kw
