// SPDX-License-Identifier: MIT
#pragma once

#include "support/fts_message.h"

#include <string>

namespace kwtest {

// A request header: from "Ivan Petrov" at net 100 node 2 to "Keywarden" at
// net 50 node 1, subject "OLD,NEW", with the carried fields holding values
// of their own.
inline std::string requestHeader() {
    std::string bytes = zeroHeader();
    putText(bytes, at::fromUserName, "Ivan Petrov");
    putText(bytes, at::toUserName, "Keywarden");
    putText(bytes, at::subject, "OLD,NEW");
    putText(bytes, at::dateTime, "01 Feb 24  10:20:30");
    putWord(bytes, at::timesRead, 3);
    putWord(bytes, at::destNode, 1);
    putWord(bytes, at::origNode, 2);
    putWord(bytes, at::cost, 7);
    putWord(bytes, at::origNet, 100);
    putWord(bytes, at::destNet, 50);
    putWord(bytes, at::destZone, 9);
    putWord(bytes, at::origZone, 8);
    putWord(bytes, at::destPoint, 11);
    putWord(bytes, at::origPoint, 12);
    putWord(bytes, at::replyTo, 0x1234);
    putWord(bytes, at::attribute, 1);
    putWord(bytes, at::nextReply, 0xBEEF);
    return bytes;
}

// Names the instances of a table-driven test by the name field of the case.
struct CaseName {
    template <typename Info> std::string operator()(const Info& testInfo) const {
        return testInfo.param.name;
    }
};

} // namespace kwtest
