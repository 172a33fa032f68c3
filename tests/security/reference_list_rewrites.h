// SPDX-License-Identifier: MIT
#pragma once

// The list rewrites written once more, plainly, from the rules of the list
// alone: the text is split into lines, every line is judged on its own in
// file order, and the result is put together from the kept lines and the
// written ones. It shares nothing with the product's rewrites but the
// system's upper case, so a fault in either shows as different bytes; the
// differential test and fuzz target compare them. Also a generator of lists
// from pieces, so that random bytes make lists with sections, entries of the
// sender in every letter case, and all three line ends.
//
// The rules, as the robot has them:
// - The text of the list ends before its first 0x1A; every byte from there
//   on follows the rewritten text unchanged.
// - A line ends at CR LF, at a lone CR or at LF. A kept line is copied whole
//   with its own line end; a line is judged by its first 255 characters,
//   trimmed (codes 0 to 32 at both ends), and in the Block layout also
//   upper-cased.
// - The lines the robot writes end with CR LF when the first line of the
//   text ends with CR LF or a lone CR, with LF otherwise. A written line
//   always starts on a fresh line.
// - Plain: a comment (";" first) is no entry; an entry's address is the
//   text before the first space, whole, in its own letter case, and empty
//   (matching nothing) when there is no space. A change drops every line of
//   each changed address and appends their new lines at the end, in order.
//   The written line is the address padded to 21 characters (one space after
//   a longer address), then the password upper-cased.
// - Block: the section opens at the first line beginning with
//   "DEFINE SECURITY" and closes at the next line beginning with "END". An
//   entry line begins with "PASSWORD "; its address runs from the 10th
//   character to the next space, and is empty (matching nothing) when no
//   space follows it or the rest begins with one. It is the sender's when,
//   upper-cased as the loader stores it, it equals the sender's address
//   text. A change drops every entry line of each changed address inside
//   the section; both rewrites write the new lines " Password ADDR PW" and
//   "End" in place of the closing line, at the end of the text when the
//   section has none, and after a written "Define Security" when the text
//   has no section.
// - Plain new node: when the last 128 bytes hold a 0x1A, the bytes are cut
//   before the first such byte; the new line goes at the end of the text.

#include "text/short_text.h"
#include "text/text_helpers.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kwtest::reference {

using namespace std::string_view_literals;

using Addresses = std::vector<kw::ShortText>;

struct Line {
    std::string text; // without its line end
    std::string end;  // "\r\n", "\r", "\n" or "" for a last line without one
};

struct SplitText {
    std::vector<Line> lines;
    std::string tail; // from the first 0x1A on
};

inline SplitText splitText(std::string_view bytes) {
    SplitText split;
    const std::size_t eof = bytes.find('\x1A');
    std::string_view text = bytes;
    if (eof != std::string_view::npos) {
        text = bytes.substr(0, eof);
        split.tail = std::string(bytes.substr(eof));
    }
    std::size_t start = 0;
    while (start < text.size()) {
        Line line;
        std::size_t k = start;
        while (k < text.size() && text[k] != '\r' && text[k] != '\n')
            ++k;
        line.text = std::string(text.substr(start, k - start));
        if (k < text.size()) {
            if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n')
                line.end = "\r\n";
            else
                line.end = std::string(1, text[k]);
        }
        start = k + line.end.size();
        split.lines.push_back(line);
    }
    return split;
}

inline std::string writtenEnd(const SplitText& split) {
    if (split.lines.empty())
        return "\n";
    const std::string& end = split.lines.front().end;
    return end == "\r\n" || end == "\r" ? "\r\n" : "\n";
}

inline std::string trimmed(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 32)
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32)
        --last;
    return std::string(text.substr(first, last - first));
}

inline std::string upper(std::string_view text) {
    std::string result;
    for (const char c : text)
        result += static_cast<char>(kw::upperChar(static_cast<unsigned char>(c)));
    return result;
}

inline std::string plainJudged(const Line& line) {
    return trimmed(line.text.substr(0, 255));
}

inline std::string blockJudged(const Line& line) {
    return upper(plainJudged(line));
}

inline bool isPlainLineOf(const Line& line, const Addresses& addresses) {
    const std::string judged = plainJudged(line);
    if (!judged.empty() && judged[0] == ';')
        return false;
    const std::size_t space = judged.find(' ');
    if (space == std::string::npos || space == 0)
        return false;
    const std::string address = judged.substr(0, space);
    for (const kw::ShortText& sender : addresses)
        if (sender.view() == address)
            return true;
    return false;
}

inline bool isOpening(const Line& line) {
    return blockJudged(line).starts_with("DEFINE SECURITY");
}

inline bool isClosing(const Line& line) {
    return blockJudged(line).starts_with("END");
}

inline bool isBlockLineOf(const Line& line, const Addresses& addresses) {
    const std::string judged = blockJudged(line);
    if (!judged.starts_with("PASSWORD "))
        return false;
    const std::string rest = judged.substr(9);
    const std::size_t space = rest.find(' ');
    if (space == std::string::npos || space == 0)
        return false;
    const std::string address = rest.substr(0, space);
    for (const kw::ShortText& sender : addresses)
        if (sender.view() == address)
            return true;
    return false;
}

inline std::string plainLine(const kw::ShortText& address, const kw::ShortText& password) {
    std::string line(address.view());
    line += address.size() < 21 ? std::string(21 - address.size(), ' ') : " ";
    return line + upper(password.view());
}

inline std::string blockLine(const kw::ShortText& address, const kw::ShortText& password) {
    return " Password " + std::string(address.view()) + " " + upper(password.view());
}

inline void copy(std::string& out, const Line& line) {
    out += line.text + line.end;
}

// Starts a fresh line when the output so far ends inside one.
inline void freshLine(std::string& out, const std::string& end) {
    if (!out.empty() && out.back() != '\r' && out.back() != '\n')
        out += end;
}

inline std::string plainListWithChange(std::string_view listBytes, const Addresses& addresses,
                                       const kw::ShortText& newPassword) {
    const SplitText split = splitText(listBytes);
    const std::string end = writtenEnd(split);
    std::string out;
    for (const Line& line : split.lines)
        if (!isPlainLineOf(line, addresses))
            copy(out, line);
    freshLine(out, end);
    for (const kw::ShortText& address : addresses)
        out += plainLine(address, newPassword) + end;
    return out + split.tail;
}

inline std::string plainListWithChange(std::string_view listBytes, const kw::ShortText& sender,
                                       const kw::ShortText& newPassword) {
    return plainListWithChange(listBytes, Addresses{sender}, newPassword);
}

inline std::string plainListWithNewNode(std::string_view listBytes, const kw::ShortText& sender,
                                        const kw::ShortText& newPassword) {
    const std::size_t lastStart = listBytes.size() > 128 ? listBytes.size() - 128 : 0;
    const std::size_t cut = listBytes.find('\x1A', lastStart);
    const SplitText split = splitText(listBytes.substr(0, cut));
    const std::string end = writtenEnd(split);
    std::string out;
    for (const Line& line : split.lines)
        copy(out, line);
    freshLine(out, end);
    return out + plainLine(sender, newPassword) + end + split.tail;
}

// Both Block rewrites; a change also drops the entry lines of the
// addresses inside the section.
inline std::string blockListWithEntries(std::string_view listBytes, const Addresses& addresses,
                                        const kw::ShortText& newPassword, bool change) {
    const SplitText split = splitText(listBytes);
    const std::string end = writtenEnd(split);
    enum class Where { Before, Inside, After } where = Where::Before;
    std::string out;
    const auto writeEntries = [&] {
        freshLine(out, end);
        for (const kw::ShortText& address : addresses)
            out += blockLine(address, newPassword) + end;
        out += "End" + end;
    };
    for (const Line& line : split.lines) {
        switch (where) {
        case Where::Before:
            copy(out, line);
            if (isOpening(line))
                where = Where::Inside;
            break;
        case Where::Inside:
            if (isClosing(line)) {
                writeEntries();
                where = Where::After;
            } else if (!(change && isBlockLineOf(line, addresses))) {
                copy(out, line);
            }
            break;
        case Where::After:
            copy(out, line);
            break;
        }
    }
    if (where == Where::Before) {
        freshLine(out, end);
        out += "Define Security" + end;
    }
    if (where != Where::After)
        writeEntries();
    return out + split.tail;
}

inline std::string blockListWithEntry(std::string_view listBytes, const kw::ShortText& sender,
                                      const kw::ShortText& newPassword, bool change) {
    return blockListWithEntries(listBytes, Addresses{sender}, newPassword, change);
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
