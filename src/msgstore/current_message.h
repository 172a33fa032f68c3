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

} // namespace kw
