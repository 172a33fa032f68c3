// SPDX-License-Identifier: MIT
// The list rewrites as a property, for a random list, sender and password:
// every line that is not an entry of the sender (nor, in a Block list, the
// section's closing line) is copied byte for byte and in order; every line
// of the result is a line of the list or one the robot writes; the bytes
// from the first 0x1A on survive (as far as appending keeps them); and the
// result loads with the sender's new entry.

#include "fuzz_check.h"
#include "security/list_layouts.h"
#include "security/security_table.h"
#include "text/text_helpers.h"
#include "text/text_lines.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Line {
    std::string_view content;
    std::string_view end;
};

// Lines as every read of the list splits them: CR LF, CR or LF ends one.
std::vector<Line> linesOf(std::string_view text) {
    std::vector<Line> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        std::size_t next = end;
        if (next < text.size())
            next += text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n' ? 2 : 1;
        lines.push_back({text.substr(at, end - at), text.substr(end, next - end)});
        at = next;
    }
    return lines;
}

std::string upper(std::string_view text) {
    return kw::upperText(kw::ShortText(text)).str();
}

// A line the Block rewrite may take as the section's closing line.
bool beginsWithEnd(std::string_view content) {
    return upper(kw::trimText(kw::ShortText(content)).view()).rfind("END", 0) == 0;
}

bool isWrittenByTheRobot(std::string_view content, const std::string& sender) {
    return content.find(sender) != std::string_view::npos || content == "End" ||
           content == "Define Security";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const bool block = (data[0] & 1) != 0;
    const bool newNode = (data[0] & 2) != 0;
    const std::string sender = "2:5020/" + std::to_string(data[1] % 8) + ".0";
    const std::string password = "PW" + std::to_string(data[2]);
    const std::string_view bytes(reinterpret_cast<const char*>(data + 3), size - 3);
    const kw::SecurityListLayout layout =
        block ? kw::SecurityListLayout::Block : kw::SecurityListLayout::Plain;

    const kw::ShortText senderText(sender);
    const std::string out =
        newNode ? kw::listWithNewNode(layout, bytes, senderText, kw::ShortText(password))
                : kw::listWithChange(layout, bytes, std::span<const kw::ShortText>(&senderText, 1),
                                     kw::ShortText(password));

    // The bytes from the first 0x1A on: all of them, but for a Plain new
    // node only up to a 0x1A among the last 128 bytes, where appending cuts.
    std::string_view kept = bytes;
    if (!block && newNode) {
        const std::size_t tailStart = bytes.size() > 128 ? bytes.size() - 128 : 0;
        const std::size_t mark = bytes.find('\x1A', tailStart);
        if (mark != std::string_view::npos)
            kept = bytes.substr(0, mark);
    }
    const std::string_view text = kw::textPart(bytes);
    const std::string_view tail = kept.substr(std::min(text.size(), kept.size()));
    FUZZ_CHECK(out.size() >= tail.size());
    FUZZ_CHECK(std::string_view(out).substr(out.size() - tail.size()) == tail);
    const std::string_view outText = std::string_view(out).substr(0, out.size() - tail.size());
    FUZZ_CHECK(outText.find('\x1A') == std::string_view::npos);
    if (!block && newNode)
        FUZZ_CHECK(outText.substr(0, text.size()) == text);

    // Lines kept byte for byte, in order: each kept line's bytes (with its
    // line end) follow the previous one's in the result. (Compared as bytes:
    // with mixed line ends, a CR-ended line and an empty LF-ended line that
    // the dropped line of the sender stood between read back as one CR LF.)
    const std::vector<Line> before = linesOf(text);
    const std::vector<Line> after = linesOf(outText);
    std::size_t next = 0;
    for (const Line& line : before) {
        if (line.content.find(sender) != std::string_view::npos ||
            (block && beginsWithEnd(line.content)))
            continue;
        const std::string bytesOfLine = std::string(line.content) + std::string(line.end);
        const std::size_t at = outText.find(bytesOfLine, next);
        FUZZ_CHECK(at != std::string_view::npos);
        next = at + bytesOfLine.size();
    }
    // Nothing else but what the robot writes.
    for (const Line& line : after) {
        bool fromTheList = false;
        for (const Line& old : before)
            fromTheList = fromTheList || old.content == line.content;
        FUZZ_CHECK(fromTheList || isWrittenByTheRobot(line.content, sender));
    }

    // The next load finds the new entry (a Plain change drops every other
    // line of the sender, so there it is the first one).
    kw::SecurityTable table;
    kw::loadListEntries(layout, out, table);
    bool found = false;
    for (const kw::SecurityEntry& entry : table.entries)
        found = found || (entry.address == sender && upper(entry.password.view()) == password);
    FUZZ_CHECK(found);
    if (!block && !newNode) {
        const auto first = kw::findSecurityEntry(table, kw::ShortText(sender));
        FUZZ_CHECK(first && table.entries[*first].password == password);
    }
    return 0;
}
