// SPDX-License-Identifier: MIT
#pragma once

#include "platform/directory.h"
#include "platform/paths.h" // pathInDirectory, for the files it numbers
#include "text/short_text.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kw {

// Message numbers run from 1 to 65535; 1.msg belongs to the tosser, so an
// answer never gets a number below 2.
constexpr std::uint16_t highestMessageNumber = 65535;
constexpr std::uint16_t lowestAnswerNumber = 2;

// The message number a stored message file name stands for: its base name
// (in front of the first ".") read by parseNumber's rules, when that value
// lies from 1 to 65535. Other names, negative ones included, stand for none.
std::optional<std::uint16_t> messageNumberOfName(std::string_view fileName);

// What the run knows of the numbers in use in the netmail directory: listed
// once, then kept up to date as the run deletes and publishes files, so that
// numbering an answer costs the same in a directory of any size.
struct MessageNumbering {
    bool listed = false;
    // One bit per number 0 to 65535: a listed file stands for it.
    std::array<std::uint64_t, 1024> used{};
    // Numbers that more than one listed name stands for ("5.msg", "05.msg"):
    // how many names beyond the first.
    std::unordered_map<std::uint16_t, std::uint32_t> extraNames;
    // The letter cases of the extension under which "1.msg" was listed, one
    // bit each; the tosser's highwater mark is read from those files when an
    // answer first needs it, and again after one of them was deleted.
    std::uint8_t highwaterFiles = 0;
    bool highwaterRead = false;
    std::uint16_t highwaterMark = 0; // 0: none
    // Publishing without replacing was tried in the directory and works.
    bool publishingChecked = false;
};

// Takes the numbers of a listing of the directory (the scan's own).
void startNumbering(MessageNumbering& numbering, const MessageListing& listing);

// A listed file of that name was deleted.
void noteDeletedMessage(MessageNumbering& numbering, std::string_view fileName);

// A file of that number exists now (the run published it, or another
// program was faster).
void noteTakenNumber(MessageNumbering& numbering, std::uint16_t number);

// The number for the answer to the request in requestFileName, found while
// the request is still there: the number nextMessageNumber gives once the
// request is gone, unless that is the request's own number (a tosser
// scanning meanwhile may have taken it as its highwater mark and would never
// export the answer): then the number with the request counted, one above
// it. When all are in use, the run ends.
std::uint16_t answerNumber(MessageNumbering& numbering, const std::string& directory,
                           std::string_view requestFileName);

// True when a listed or published file stands for number.
bool numberInUse(const MessageNumbering& numbering, std::uint16_t number);

// The number for a new message in directory (listed first, when it was not
// yet): one above the highest in use, where 1.msg's replyTo field (the
// tosser's highwater mark) counts as in use when 1.msg holds a full header.
// Once 65535 is in use: the lowest free number above the mark, from 2 up;
// when none is free, the lowest free number from 2. Never below 2; when all
// are in use, the run ends.
std::uint16_t nextMessageNumber(MessageNumbering& numbering, const std::string& directory);

} // namespace kw
