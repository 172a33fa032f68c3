#pragma once

// The list rewrites as they were before they passed over lines on a glance:
// every line read and judged whole, in file order. The rewrites must give
// the same bytes for every list, sender and password; the differential test
// and fuzz target compare them. Also a generator of lists from pieces, so
// that random bytes make lists with sections, entries of the sender in
// every letter case, and all three line ends.

#include "security/list_lines.h"
#include "security/list_rewrites.h"
#include "text/short_text.h"
#include "text/text_helpers.h"
#include "text/text_lines.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kwtest::reference {

using namespace std::string_view_literals;

inline std::string_view judgedView(std::string_view line) {
    std::string_view chars = line.substr(0, std::min(line.size(), kw::ShortText::capacity));
    while (!chars.empty() && static_cast<unsigned char>(chars.back()) <= 32)
        chars.remove_suffix(1);
    while (!chars.empty() && static_cast<unsigned char>(chars.front()) <= 32)
        chars.remove_prefix(1);
    return chars;
}

inline bool upperEquals(std::string_view chars, std::string_view upper) {
    if (chars.size() != upper.size())
        return false;
    for (std::size_t k = 0; k < chars.size(); ++k)
        if (kw::upperChar(static_cast<unsigned char>(chars[k])) !=
            static_cast<unsigned char>(upper[k]))
            return false;
    return true;
}

inline bool upperStartsWith(std::string_view chars, std::string_view upperStart) {
    return chars.size() >= upperStart.size() &&
           upperEquals(chars.substr(0, upperStart.size()), upperStart);
}

inline bool isPlainEntryOf(std::string_view line, std::string_view sender) {
    const std::string_view judged = judgedView(line);
    if (judged.starts_with(';'))
        return false;
    const std::size_t firstSpace = judged.find(' ');
    if (firstSpace == std::string_view::npos || firstSpace == 0)
        return false;
    return judged.substr(0, firstSpace) == sender;
}

inline bool isBlockEntryOf(std::string_view judged, std::string_view sender) {
    constexpr std::string_view entryStart = "PASSWORD ";
    if (!upperStartsWith(judged, entryStart))
        return false;
    const std::string_view rest = judged.substr(entryStart.size());
    const std::size_t firstSpace = rest.find(' ');
    if (firstSpace == std::string_view::npos || firstSpace == 0)
        return false;
    return upperEquals(rest.substr(0, firstSpace), sender);
}

inline void writeLine(std::string& out, std::string_view text, std::string_view lineEnd) {
    if (!out.empty() && out.back() != '\r' && out.back() != '\n')
        out += lineEnd;
    out += text;
    out += lineEnd;
}

// The addresses a change rewrites: the sender first, then those that change
// with it.
using Addresses = std::vector<kw::ShortText>;

template <typename EntryOf>
bool isEntryOfAny(EntryOf entryOf, std::string_view line, const Addresses& addresses) {
    return std::any_of(addresses.begin(), addresses.end(),
                       [&](const kw::ShortText& address) { return entryOf(line, address.view()); });
}

template <typename EntryLine>
void writeEntryLines(std::string& out, EntryLine entryLine, const Addresses& addresses,
                     const kw::ShortText& newPassword, std::string_view lineEnd) {
    for (const kw::ShortText& address : addresses)
        writeLine(out, entryLine(address, newPassword), lineEnd);
}

inline std::string plainListWithChange(std::string_view listBytes, const Addresses& addresses,
                                       const kw::ShortText& newPassword) {
    const std::string_view text = kw::textPart(listBytes);
    const std::string_view lineEnd = kw::writtenLineEnd(text);
    std::string out;
    std::size_t keptFrom = 0;
    kw::TextCursor cursor = kw::textCursor(text, kw::LineEnds::AnyLineEnd);
    while (!kw::atTextEnd(cursor)) {
        const std::size_t lineStart = cursor.position;
        const kw::RawLine line = kw::readRawLine(cursor);
        if (isEntryOfAny(isPlainEntryOf, line.content, addresses)) {
            out.append(text.substr(keptFrom, lineStart - keptFrom));
            keptFrom = cursor.position;
        }
    }
    out.append(text.substr(keptFrom));
    writeEntryLines(out, kw::plainEntryLine, addresses, newPassword, lineEnd);
    out += listBytes.substr(text.size());
    return out;
}

inline std::string plainListWithChange(std::string_view listBytes, const kw::ShortText& sender,
                                       const kw::ShortText& newPassword) {
    return plainListWithChange(listBytes, Addresses{sender}, newPassword);
}

inline std::string blockListWithEntries(std::string_view listBytes, const Addresses& addresses,
                                        const kw::ShortText& newPassword, bool dropSenderEntries) {
    const std::string_view text = kw::textPart(listBytes);
    const std::string_view lineEnd = kw::writtenLineEnd(text);
    enum class Stage { BeforeSection, InSection, AfterSection };
    Stage stage = Stage::BeforeSection;
    std::string out;
    std::size_t keptFrom = 0;
    kw::TextCursor cursor = kw::textCursor(text, kw::LineEnds::AnyLineEnd);
    while (!kw::atTextEnd(cursor) && stage != Stage::AfterSection) {
        const std::size_t lineStart = cursor.position;
        const kw::RawLine line = kw::readRawLine(cursor);
        const std::string_view judged = judgedView(line.content);
        if (stage == Stage::BeforeSection) {
            if (upperStartsWith(judged, "DEFINE SECURITY"))
                stage = Stage::InSection;
            continue;
        }
        if (upperStartsWith(judged, "END")) {
            out.append(text.substr(keptFrom, lineStart - keptFrom));
            keptFrom = cursor.position;
            writeEntryLines(out, kw::blockEntryLine, addresses, newPassword, lineEnd);
            writeLine(out, kw::blockClosingLine, lineEnd);
            stage = Stage::AfterSection;
            continue;
        }
        if (dropSenderEntries && isEntryOfAny(isBlockEntryOf, judged, addresses)) {
            out.append(text.substr(keptFrom, lineStart - keptFrom));
            keptFrom = cursor.position;
        }
    }
    out.append(text.substr(keptFrom));
    if (stage == Stage::BeforeSection)
        writeLine(out, kw::blockOpeningLine, lineEnd);
    if (stage != Stage::AfterSection) {
        writeEntryLines(out, kw::blockEntryLine, addresses, newPassword, lineEnd);
        writeLine(out, kw::blockClosingLine, lineEnd);
    }
    out += listBytes.substr(text.size());
    return out;
}

inline std::string blockListWithEntry(std::string_view listBytes, const kw::ShortText& sender,
                                      const kw::ShortText& newPassword, bool dropSenderEntries) {
    return blockListWithEntries(listBytes, Addresses{sender}, newPassword, dropSenderEntries);
}

// Senders: plain node addresses, letters in either case, a byte of the
// system's upper case that two bytes map to, and the ones no entry can
// have (empty, a space, a line end).
inline constexpr std::array<std::string_view, 10> senders = {
    "1:2/3.0"sv, "1:2/33.0"sv, "1:2/3.0@FIDONET"sv, "1:2/3.0@fidonet"sv, "\x8E:2/3.0"sv,
    "E"sv,       ""sv,         "1:2/3 .0"sv,        "1:2/3\r.0"sv,       "1:2/3\n.0"sv};

// The addresses of a change, picked by a byte: one to three senders; the
// others may spell the first in another letter case, or repeat it.
inline Addresses addressesFromPick(std::uint8_t pick) {
    Addresses addresses{kw::ShortText(senders[pick % senders.size()])};
    const std::size_t others = (pick >> 4) % 3;
    for (std::size_t k = 1; k <= others; ++k)
        addresses.emplace_back(senders[(pick / 3 + k * 7) % senders.size()]);
    return addresses;
}

// The pieces a list is made of; each byte of the input picks one.
inline constexpr std::array<std::string_view, 40> pieces = {
    "\r\n"sv,
    "\n"sv,
    "\r"sv,
    "\r\n"sv,
    "\n"sv,
    " "sv,
    "  "sv,
    "\t"sv,
    ";"sv,
    "Define Security"sv,
    "DEFINE SECURITY"sv,
    "define securityX"sv,
    "Defin"sv,
    "End"sv,
    "END"sv,
    "end"sv,
    "Endless"sv,
    "\x88nd"sv,
    "E"sv,
    "Password "sv,
    "PASSWORD "sv,
    "password "sv,
    "Passwor"sv,
    "P\x83ssword "sv,
    "1:2/3.0"sv,
    "1:2/33.0"sv,
    "1:2/3.0@fidonet"sv,
    "1:2/3.0@FiDoNeT"sv,
    "\x84:2/3.0"sv,
    "\x8E:2/3.0"sv,
    "1:2/3"sv,
    ".0"sv,
    " pw"sv,
    " PW "sv,
    "x"sv,
    "2:5020/1.0"sv,
    "\x1A"sv,
    "\0"sv,
    "\xFF"sv,
    "                                                                "
    "                                                                "
    "                                                                "
    "                                                                "sv};

// The list the bytes describe: each byte picks a piece.
inline std::string listFromPieces(const std::uint8_t* data, std::size_t size) {
    std::string list;
    for (std::size_t k = 0; k < size; ++k)
        list += pieces[data[k] % pieces.size()];
    return list;
}

} // namespace kwtest::reference
