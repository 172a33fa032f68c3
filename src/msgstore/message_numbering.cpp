// SPDX-License-Identifier: MIT
#include "msgstore/message_numbering.h"

#include "msgstore/message_header.h"
#include "platform/input_stream.h"
#include "platform/runtime_failure.h"
#include "text/text_helpers.h"

#include <algorithm>
#include <bit>
#include <cerrno>

namespace kw {

namespace {

constexpr std::size_t bitsPerWord = 64;

// Number 130 is bit 2 of word 2, as 130 = 2 * 64 + 2.
bool isUsed(const MessageNumbering& numbering, std::uint32_t number) {
    return (numbering.used[number / bitsPerWord] >> (number % bitsPerWord)) & 1u;
}

void setUsed(MessageNumbering& numbering, std::uint32_t number, bool used) {
    const std::uint64_t bit = std::uint64_t{1} << (number % bitsPerWord);
    if (used)
        numbering.used[number / bitsPerWord] |= bit;
    else
        numbering.used[number / bitsPerWord] &= ~bit;
}

// The highest number in use, or 0.
std::uint32_t highestUsed(const MessageNumbering& numbering) {
    // The test comes before the decrement, so the unsigned index ends after word 0 without
    // wrapping. With 130 the top bit of word 2, 61 leading zeros give 128 + 63 - 61 = 130.
    for (std::size_t word = numbering.used.size(); word-- > 0;)
        if (const std::uint64_t bits = numbering.used[word]; bits != 0)
            return static_cast<std::uint32_t>(word * bitsPerWord + bitsPerWord - 1 -
                                              static_cast<std::size_t>(std::countl_zero(bits)));
    return 0;
}

// The lowest number from first up to 65535 that no file uses, or 0.
std::uint32_t lowestFreeFrom(const MessageNumbering& numbering, std::uint32_t first) {
    for (std::size_t word = first / bitsPerWord; word < numbering.used.size(); ++word) {
        std::uint64_t free = ~numbering.used[word];
        // Hides the numbers below first in its own word: from 130 on, bits 0 and 1 (128 and 129)
        // are masked out. Later words are searched whole.
        if (word == first / bitsPerWord)
            free &= ~std::uint64_t{0} << (first % bitsPerWord);
        if (free != 0)
            return static_cast<std::uint32_t>(word * bitsPerWord +
                                              static_cast<std::size_t>(std::countr_zero(free)));
    }
    // As 0 means that nothing is free, first must be at least 1, or number 0 itself could be
    // found.
    return 0;
}

// For "1.msg" in any letter case of its extension: which case, one bit per
// letter (1 for upper case); otherwise none.
std::optional<unsigned> highwaterCase(std::string_view name) {
    // The length test leaves out names such as "01.msg", which carry the number 1 but are not the
    // highwater file.
    if (name.size() != 5 || name[0] != '1' || !hasMessageExtension(name))
        return std::nullopt;
    // "1.MsG" gives bits 0 and 2, so 5, and highwaterFileName turns 5 back into "1.MsG".
    unsigned letterCase = 0;
    const std::string_view extension = "msg";
    for (std::size_t k = 0; k < extension.size(); ++k) {
        const char c = name[2 + k];
        if (c == extension[k] - ('a' - 'A'))
            letterCase |= 1u << k;
        else if (c != extension[k])
            return std::nullopt;
    }
    return letterCase;
}

std::string highwaterFileName(unsigned letterCase) {
    std::string name = "1.msg";
    for (std::size_t k = 0; k < 3; ++k)
        if (letterCase & (1u << k))
            name[2 + k] = static_cast<char>(name[2 + k] - ('a' - 'A'));
    return name;
}

// The tosser's highwater mark in that file, when it holds a full header; a
// file gone since the listing, or no regular file now, holds none.
std::uint16_t highwaterMarkOf(const std::string& path) {
    char buffer[headerSize];
    char header[headerSize];
    InputStream stream = openRegularInputStreamIfPresent(path, buffer, sizeof buffer);
    if (!stream.present)
        return 0;
    if (readStreamBytes(stream, header, headerSize) < headerSize)
        return 0;
    return decodeHeader(reinterpret_cast<const unsigned char*>(header)).replyTo;
}

void readHighwaterMark(MessageNumbering& numbering, const std::string& directory) {
    if (numbering.highwaterRead)
        return;
    // Starts from 0 because the mark can fall when a 1.msg file is deleted. If several spellings
    // exist side by side, the highest mark counts.
    numbering.highwaterMark = 0;
    for (unsigned letterCase = 0; letterCase < 8; ++letterCase)
        if (numbering.highwaterFiles & (1u << letterCase))
            numbering.highwaterMark = std::max(
                numbering.highwaterMark,
                highwaterMarkOf(pathInDirectory(directory, highwaterFileName(letterCase))));
    numbering.highwaterRead = true;
}

} // namespace

std::optional<std::uint16_t> messageNumberOfName(std::string_view fileName) {
    // The whole value, so that 65537 is no alias of 1.
    std::int32_t value = 0;
    // Only the text before the first "." is read, so "17.msg" and "17.MSG" are both 17.
    if (!parseWholeNumber(ShortText(fileName.substr(0, fileName.find('.'))), value) || value < 1 ||
        value > highestMessageNumber)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

void startNumbering(MessageNumbering& numbering, const MessageListing& listing) {
    numbering = MessageNumbering{};
    numbering.listed = true;
    std::size_t position = 0;
    std::string_view name;
    while (nextListedName(listing, position, name)) {
        if (const auto number = messageNumberOfName(name)) {
            // Two files can share a number, such as 7.msg and 7.MSG. The bit stands for the first,
            // and extraNames counts the others.
            if (isUsed(numbering, *number))
                ++numbering.extraNames[*number];
            setUsed(numbering, *number, true);
        }
        if (const auto letterCase = highwaterCase(name))
            numbering.highwaterFiles |= static_cast<std::uint8_t>(1u << *letterCase);
    }
}

void noteDeletedMessage(MessageNumbering& numbering, std::string_view fileName) {
    if (const auto number = messageNumberOfName(fileName)) {
        const auto extra = numbering.extraNames.find(*number);
        // The bit is cleared only with the last file of that number. With three files the count is
        // 2: two deletions use it up, and the third frees the number.
        if (extra == numbering.extraNames.end())
            setUsed(numbering, *number, false);
        else if (--extra->second == 0)
            numbering.extraNames.erase(extra);
    }
    if (const auto letterCase = highwaterCase(fileName)) {
        numbering.highwaterFiles &= static_cast<std::uint8_t>(~(1u << *letterCase));
        // The remembered mark may have come from this file, so the next nextMessageNumber reads
        // those that remain.
        numbering.highwaterRead = false;
    }
}

void noteTakenNumber(MessageNumbering& numbering, std::uint16_t number) {
    if (isUsed(numbering, number))
        ++numbering.extraNames[number];
    setUsed(numbering, number, true);
}

bool numberInUse(const MessageNumbering& numbering, std::uint16_t number) {
    return isUsed(numbering, number);
}

std::uint16_t nextMessageNumber(MessageNumbering& numbering, const std::string& directory) {
    // The listing has to come before the mark is read, since it also records which spellings of
    // 1.msg exist.
    if (!numbering.listed)
        startNumbering(numbering, listMessageFiles(directory));
    readHighwaterMark(numbering, directory);
    const std::uint32_t mark = numbering.highwaterMark;
    // The floor of 1 makes an empty directory start at 2, which leaves 1.msg to the highwater
    // mark.
    const std::uint32_t highest = std::max({std::uint32_t{1}, highestUsed(numbering), mark});
    if (highest < highestMessageNumber)
        return static_cast<std::uint16_t>(highest + 1);
    // With the top number reached, gaps above the mark are tried first. The sum mark + 1 is made
    // in 32 bits, and the test keeps it within the number range.
    if (mark < highestMessageNumber)
        if (const std::uint32_t above =
                lowestFreeFrom(numbering, std::max<std::uint32_t>(lowestAnswerNumber, mark + 1)))
            return static_cast<std::uint16_t>(above);
    // Gaps at or below the mark are the last resort; if there are none either, the call fails.
    if (const std::uint32_t lowest = lowestFreeFrom(numbering, lowestAnswerNumber))
        return static_cast<std::uint16_t>(lowest);
    failOperation(EEXIST, "number a message in", directory, OperationKind::Write);
}

std::uint16_t answerNumber(MessageNumbering& numbering, const std::string& directory,
                           std::string_view requestFileName) {
    // This call comes first because it fails on a full number space and makes sure the listing is
    // loaded. Otherwise the copy below would list the directory itself and find the request in it
    // again.
    const std::uint16_t withRequest = nextMessageNumber(numbering, directory);
    const auto requestNumber = messageNumberOfName(requestFileName);
    if (!requestNumber)
        return withRequest;
    // Works on a copy, as the request still exists and must stay in use in the real numbering.
    MessageNumbering withoutRequest = numbering;
    noteDeletedMessage(withoutRequest, requestFileName);
    const std::uint16_t number = nextMessageNumber(withoutRequest, directory);
    // The request's own name is still taken. If 12.msg is the request and the highest, the copy
    // proposes 12, so 13 is used. If 65535.msg is the request and 40 the next highest, with a
    // lower mark, the copy gives 41 rather than a gap.
    return number == *requestNumber ? withRequest : number;
}

} // namespace kw
