#include "tool/show_command.h"

#include "msgstore/current_message.h"
#include "msgstore/message_header.h"
#include "msgstore/message_texts.h"
#include "msgstore/stored_message_reader.h"
#include "platform/files.h"
#include "platform/text_lines.h"
#include "replies/report_texts.h"
#include "report/report.h"
#include "run/request_dispatch.h"
#include "text/text_helpers.h"

#include <array>
#include <cstdio>

namespace kw {

namespace {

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
        shown += static_cast<unsigned char>(c) < 32 && c != '\t' ? '?' : c;
    return shown;
}

bool subjectIsShown(const CurrentMessage& message, const ShowOptions& options) {
    if (options.reveal)
        return true;
    if (!options.robotKnown)
        return false;
    if (!isAddressedToRobot(destinationAddressText(message), options.robotAkas))
        return true;
    return isHelpRequest(subjectText(message));
}

void showHeader(ToolOutput& output, const CurrentMessage& message, const ShowOptions& options) {
    const MessageHeader& header = message.header;
    say(output, "From:       " + shownText(fromUserNameText(message)) + ", " +
                    shownText(senderAddressText(message)));
    say(output, "To:         " + shownText(toUserNameText(message)) + ", " +
                    shownText(destinationAddressText(message)));
    if (subjectIsShown(message, options))
        say(output, "Subject:    " + shownText(subjectText(message)));
    else
        say(output,
            std::string("Subject:    ") + std::string(passwordMask) +
                (options.robotKnown ? " (a request to the robot: --reveal shows it)"
                                    : " (no robot configuration known: --reveal shows it)"));
    say(output, "Date:       " + shownText(dateTimeText(message)));
    std::string attributes = "Attributes: " + hexWord(header.attribute);
    if (header.attribute != 0)
        attributes += " " + attributeNames(header.attribute);
    say(output, attributes);
    say(output, "Header:     orig " + std::to_string(header.origZone) + ":" +
                    std::to_string(header.origNet) + "/" + std::to_string(header.origNode) + "." +
                    std::to_string(header.origPoint) + ", dest " + std::to_string(header.destZone) +
                    ":" + std::to_string(header.destNet) + "/" + std::to_string(header.destNode) +
                    "." + std::to_string(header.destPoint) + ", times read " +
                    std::to_string(header.timesRead) + ", cost " + std::to_string(header.cost) +
                    ", reply to " + std::to_string(header.replyTo) + ", next reply " +
                    std::to_string(header.nextReply));
}

// Kludge lines in file order, read by the reader's own line rules.
void showKludges(ToolOutput& output, std::string_view bytes) {
    TextCursor cursor = textCursor(bytes.substr(headerSize), LineEnds::CarriageReturn);
    bool any = false;
    do {
        const ShortText line = readTextLine(cursor);
        if (!line.empty() && line.at(0) == 0x01) {
            if (!any)
                say(output, "Kludges:");
            any = true;
            say(output, "  ^A" + visibleLine(line.view().substr(1)));
        }
    } while (!atTextEnd(cursor));
}

void showBody(ToolOutput& output, std::string_view body) {
    say(output, repeated(lineDrawing, 40));
    while (!body.empty()) {
        std::size_t end = body.find("\r\n");
        if (end == std::string_view::npos)
            end = body.size();
        std::string_view line = body.substr(0, end);
        body.remove_prefix(std::min(body.size(), end + 2));
        // The zero byte that ends an FTS-0001 text is no part of what was said.
        if (body.empty() && !line.empty() && line.back() == '\0')
            line.remove_suffix(1);
        if (body.empty() && line.empty())
            break;
        say(output, visibleLine(line));
    }
    say(output, repeated(lineDrawing, 40));
}

} // namespace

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
    int code = toolExit::ok;
    bool first = true;
    for (const std::string& path : paths) {
        if (!first)
            say(output, "");
        first = false;
        try {
            const std::string bytes = readWholeFile(path);
            if (bytes.size() < headerSize) {
                complain(output, path + ": not a stored message (" + std::to_string(bytes.size()) +
                                     " bytes, fewer than " + std::to_string(headerSize) + ")");
                code = toolExit::failed;
                continue;
            }
            CurrentMessage message;
            decodeStoredMessage(bytes, message);
            say(output, stepText(path));
            showHeader(output, message, options);
            showKludges(output, bytes);
            showBody(output, message.body);
        } catch (const RuntimeFailure& failure) {
            complain(output, failureText(failure));
            code = toolExit::failed;
        }
    }
    return code;
}

} // namespace kw
