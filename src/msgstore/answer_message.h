// SPDX-License-Identifier: MIT
#pragma once

#include "msgstore/current_message.h"
#include "msgstore/message_serial.h"
#include "text/short_text.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kw {

// The answer is built in the message record on top of its request: the
// setters first, then beginAnswer.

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

// An answer being written: every byte it will be published with.
struct AnswerMessage {
    std::string bytes;
};

// The 190 header bytes of message as it stands, then the lines INTL, MSGID
// (the sender address text and the generator's next serial), FMPT and TOPT,
// each ended by CR LF. Call after the answer setters.
AnswerMessage beginAnswer(const CurrentMessage& message, SerialGenerator& serials);

// Appends line and CR LF.
void appendAnswerLine(AnswerMessage& answer, std::string_view line);

} // namespace kw
