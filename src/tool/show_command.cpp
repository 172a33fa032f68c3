// SPDX-License-Identifier: MIT
#include "tool/show_command.h"

#include "msgstore/current_message.h"
#include "msgstore/message_header.h"
#include "msgstore/stored_message_reader.h"
#include "platform/files.h"
#include "replies/request_decision.h"
#include "report/report.h"
#include "text/text_helpers.h"
#include "text/text_lines.h"

#include <array>
#include <cstdio>
#include <vector>

namespace kw {

namespace {

// The index is the bit number, so the order must not change and "Unused" has to stay to hold place
// 10; attributeNames tests 1 << index.
constexpr std::array<const char*, 16> attributeBitNames = {"Private",
                                                           "Crash",
                                                           "Received",
                                                           "Sent",
                                                           "FileAttach",
                                                           "InTransit",
                                                           "Orphan",
                                                           "KillSent",
                                                           "Local",
                                                           "Hold",
                                                           "Unused",
                                                           "FileRequest",
                                                           "ReturnReceiptRequest",
                                                           "IsReturnReceipt",
                                                           "AuditRequest",
                                                           "FileUpdateRequest"};

// "0x", four digits and the closing zero take 7 of the 8 bytes, as a 16-bit value never needs more
// than four digits: 257 gives "0x0101".
std::string hexWord(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

// A line of a message as the console shows it: control bytes become "?",
// a tab stays.
std::string visibleLine(std::string_view line) {
    std::string shown;
    for (const char c : line)
        shown += isControlByte(c) && c != '\t' ? '?' : c;
    return shown;
}

// The subject of a request to the robot can hold a password, so it is hidden unless a rule allows
// it. --reveal goes before everything; without a known robot nobody can tell a request from other
// mail, so it stays hidden; mail to other addresses is shown; of the mail to the robot just a help
// request is.
bool subjectIsShown(const CurrentMessage& message, const ShowOptions& options) {
    if (options.reveal)
        return true;
    if (!options.robotKnown)
        return false;
    if (!isAddressedToRobot(destinationAddressText(message), options.robotAkas))
        return true;
    return isHelpRequest(subjectText(message));
}

// "Label:      value"; built by appending (GCC 12 warns falsely, -Wrestrict,
// on "literal" + string at -O3).
std::string labelled(std::string_view label, std::string_view value) {
    // resize pads a short label with spaces and would cut a long one: "Subject:" gets four spaces,
    // "Attributes:" one. A label of 12 characters or more would touch the value or lose its end.
    std::string line(label);
    line.resize(12, ' ');
    line += value;
    return line;
}

// Writes the four numbers as they are stored, a zero point included: 2, 5020, 9, 0 gives
// "2:5020/9.0".
std::string addressOfFields(std::uint16_t zone, std::uint16_t net, std::uint16_t node,
                            std::uint16_t point) {
    return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node) + "." +
           std::to_string(point);
}

// Addresses appear twice on purpose: From and To use the message's address texts, while the Header
// line gives the bare header fields, so a difference between the two can be seen.
void showHeader(ToolOutput& output, const CurrentMessage& message, const ShowOptions& options) {
    const MessageHeader& header = message.header;
    say(output, labelled("From:", shownText(fromUserNameText(message)) + ", " +
                                      shownText(senderAddressText(message))));
    say(output, labelled("To:", shownText(toUserNameText(message)) + ", " +
                                    shownText(destinationAddressText(message))));
    // Starts out masked, with the reason, and is replaced only when subjectIsShown agrees; a new
    // case that is forgotten there leaves the subject hidden.
    std::string subject(passwordMask);
    subject += options.robotKnown ? " (a request to the robot: --reveal shows it)"
                                  : " (no robot configuration known: --reveal shows it)";
    if (subjectIsShown(message, options))
        subject = subjectText(message).empty() ? "(empty)" : shownText(subjectText(message));
    say(output, labelled("Subject:", subject));
    say(output, labelled("Date:", shownText(dateTimeText(message))));
    std::string attributes = hexWord(header.attribute);
    // A zero attribute has no names, so the word stands alone without a trailing space.
    if (header.attribute != 0) {
        attributes += ' ';
        attributes += attributeNames(header.attribute);
    }
    say(output, labelled("Attributes:", attributes));
    std::string fields = "orig ";
    fields += addressOfFields(header.origZone, header.origNet, header.origNode, header.origPoint);
    fields += ", dest ";
    fields += addressOfFields(header.destZone, header.destNet, header.destNode, header.destPoint);
    fields += ", times read " + std::to_string(header.timesRead);
    fields += ", cost " + std::to_string(header.cost);
    fields += ", reply to " + std::to_string(header.replyTo);
    fields += ", next reply " + std::to_string(header.nextReply);
    say(output, labelled("Header:", fields));
}

// Kludge lines in file order, read by the reader's own line rules.
void showKludges(ToolOutput& output, std::string_view bytes) {
    // substr throws when the bytes are shorter than the header; showMessages checks the size
    // before it calls this or showBody.
    TextCursor cursor = textCursor(bytes.substr(headerSize), LineEnds::CarriageReturn);
    bool any = false;
    do {
        const ShortText line = readTextLine(cursor);
        // The test for an empty line must come first, as at(0) needs a character. The heading is
        // printed with the first kludge line found, so a message without any shows no heading.
        if (!line.empty() && line.at(0) == 0x01) {
            if (!any)
                say(output, "Kludges:");
            any = true;
            // The leading 0x01 byte is cut off and written as "^A"; visibleLine would turn it into
            // "?".
            say(output, "  ^A" + visibleLine(line.view().substr(1)));
        }
    } while (!atTextEnd(cursor));
}

// The body: the lines of the text that are no kludge lines, read by the
// reader's own line rules (the reader itself keeps no body).
void showBody(ToolOutput& output, std::string_view bytes) {
    // The lines are gathered before printing because the last one is treated differently, and
    // which one is last is known only after the kludge lines are left out.
    std::vector<std::string> lines;
    TextCursor cursor = textCursor(bytes.substr(headerSize), LineEnds::CarriageReturn);
    do {
        const ShortText line = readTextLine(cursor);
        if (line.empty() || line.at(0) != 0x01)
            lines.push_back(line.str());
    } while (!atTextEnd(cursor));
    say(output, repeated(lineDrawing, 40));
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::string_view line = lines[k];
        const bool last = k + 1 == lines.size();
        // The zero byte that ends an FTS-0001 text is no part of what was said.
        if (last && !line.empty() && line.back() == '\0')
            line.remove_suffix(1);
        // A text "Hello", carriage return, zero byte ends in a line that is empty once its zero is
        // gone; it is not printed. Empty lines further up are kept, as they belong to the body.
        if (last && line.empty())
            break;
        say(output, visibleLine(line));
    }
    say(output, repeated(lineDrawing, 40));
}

} // namespace

// Names the set bits from the lowest up, separated by single spaces: 0x0101 gives "Private Local",
// and 0 gives an empty text.
std::string attributeNames(std::uint16_t value) {
    std::string names;
    for (std::size_t bit = 0; bit < attributeBitNames.size(); ++bit) {
        if ((value & (1u << bit)) == 0)
            continue;
        if (!names.empty())
            names += ' ';
        names += attributeBitNames[bit];
    }
    return names;
}

int showMessages(ToolOutput& output, const std::vector<std::string>& paths,
                 const ShowOptions& options) {
    // One bad file does not stop the others: its complaint is printed, the loop goes on, and the
    // code stays failed even if later files are shown.
    int code = toolExit::ok;
    bool first = true;
    for (const std::string& path : paths) {
        if (!first)
            say(output, "");
        first = false;
        try {
            const std::string bytes = readWholeRegularFile(path);
            // Must come before the decoding and the two substr calls, which count on a whole
            // header. A file of exactly headerSize bytes passes and has an empty text.
            if (bytes.size() < headerSize) {
                complain(output, path + ": not a stored message (" + std::to_string(bytes.size()) +
                                     " bytes, fewer than " + std::to_string(headerSize) + ")");
                code = toolExit::failed;
                continue;
            }
            // New for each file, so that no field of the message before can show up in this one.
            CurrentMessage message;
            decodeStoredMessage(bytes, message);
            say(output, stepText(path));
            showHeader(output, message, options);
            showKludges(output, bytes);
            showBody(output, bytes);
        } catch (const RuntimeFailure& failure) {
            complain(output, failureText(failure));
            code = toolExit::failed;
        }
    }
    return code;
}

} // namespace kw
