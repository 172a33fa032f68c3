// SPDX-License-Identifier: MIT
#pragma once

#include "msgstore/message_numbering.h"
#include "platform/directory.h"
#include "text/short_text.h"

#include <map>
#include <string>
#include <vector>

namespace kw {

// What an interrupted run left in the netmail directory.
struct LeftAnswers {
    std::vector<ShortText> published; // their requests gone: published now
    // Their requests gone, not published (publishNow false): the staged paths.
    std::vector<std::string> heldBack;
    // Their requests still there with the same bytes: request file name ->
    // staged path. Each stays until its request is judged again.
    std::map<std::string, std::string> kept;
};

// Settles what an interrupted run left in the netmail directory, by a run
// that holds its lock, before its scan (numbering started from listing, the
// scan's, which also finds the request of a long staged name). A complete
// staged answer whose request is still there with the same bytes is kept;
// one whose request is gone, or whose request's name now holds other bytes,
// is published when publishNow, else held back; every other temporary answer
// file of the robot (incomplete, or no staged answer) is removed (others'
// files are left alone). An entry of the robot's names that is no regular
// file, or a staged name no request gives (".."), stays, its path added to
// leftAlone. A directory that cannot be listed shows nothing; any other
// failure ends the run.
LeftAnswers settleStagedAnswers(const std::string& netmailDir, const MessageListing& listing,
                                MessageNumbering& numbering, std::vector<std::string>& leftAlone,
                                bool publishNow = true);

} // namespace kw
