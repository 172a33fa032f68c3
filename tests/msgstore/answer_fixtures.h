// SPDX-License-Identifier: MIT
#pragma once

#include "message_fixtures.h"
#include "msgstore/answer_message.h"
#include "msgstore/answer_staging.h"
#include "msgstore/stored_message_reader.h"
#include "text/sha256.h"

#include <string>

namespace kwtest {

// A request from 2:100/2.5 to the robot at 2:50/1.0.
inline const std::string requestText = "\x01INTL 2:50/1 2:100/2\r\x01"
                                       "FMPT 5\r\x01MSGID: 2:100/2.5 1234abcd\rOld,New\r";

// The answer to that request, built in the order the outcomes use.
inline kw::CurrentMessage answerToRequest(const std::string& text = requestText) {
    kw::CurrentMessage message;
    kw::decodeStoredMessage(requestHeader() + text, message);
    const kw::ShortText sender = kw::senderAddressText(message);
    kw::setAnswerOrigin(message, "2:50/1.0");
    kw::setFromUserName(message, "Keywarden");
    kw::setAnswerDestination(message, sender);
    kw::setToUserName(message, "Ivan Petrov");
    kw::setSubject(message, "");
    kw::setAttribute(message, kw::answerAttribute);
    kw::setDateTime(message, "15 Mar 24  12:34:56");
    return message;
}

// A complete answer: it ends with its origin line.
inline std::string completeAnswerBytes(const std::string& line) {
    kw::SerialGenerator serials{0};
    kw::AnswerMessage built = kw::beginAnswer(answerToRequest(), serials);
    kw::appendAnswerLine(built, line);
    kw::appendAnswerLine(built, "--- KWD v1.7/DOS");
    kw::appendAnswerLine(built, " * Origin: Test (2:50/1.0)");
    return built.bytes;
}

inline std::string stagedNameOf(const std::string& requestBytes, const std::string& requestName) {
    return kw::stagedAnswerName(kw::digestHex(kw::sha256(requestBytes)).substr(0, 16), requestName);
}

} // namespace kwtest
