#include "msgstore/stored_message_reader.h"

#include "platform/files.h"
#include "platform/runtime_failure.h"
#include "platform/text_lines.h"
#include "text/text_helpers.h"

namespace kw {

namespace {

constexpr char kludgeMark = 0x01;

// Kludge prefixes as they read after upper-casing, the 0x01 byte included.
constexpr std::string_view intlPrefix = "\x01INTL ";
constexpr std::string_view toptPrefix = "\x01TOPT ";
constexpr std::string_view fmptPrefix = "\x01"
                                        "FMPT ";
constexpr std::string_view msgIdPrefix = "\x01MSGID: ";
constexpr std::string_view pidPrefix = "\x01PID: ";

std::uint16_t numberValue(std::string_view text) {
    std::int16_t value = 0;
    parseNumber(ShortText(text), value); // a non-number keeps its failure position
    return static_cast<std::uint16_t>(value);
}

// Stores what an upper-cased line carries; a later line of a kind wins.
void takeKludgeValue(const ShortText& upperLine, CurrentMessage& message) {
    const std::string_view line = upperLine.view();
    if (startsWith(upperLine, intlPrefix))
        message.intl = line.substr(intlPrefix.size());
    if (startsWith(upperLine, toptPrefix))
        message.topt = numberValue(line.substr(toptPrefix.size()));
    if (startsWith(upperLine, fmptPrefix))
        message.fmpt = numberValue(line.substr(fmptPrefix.size()));
    if (startsWith(upperLine, msgIdPrefix))
        message.msgId = line.substr(msgIdPrefix.size());
    if (startsWith(upperLine, pidPrefix))
        message.pid = line.substr(pidPrefix.size());
}

// A message with a MSGID and no INTL takes its origin from the MSGID address.
void applyMsgIdFallback(CurrentMessage& message) {
    const ShortText address = extractWord(1, ShortText(message.msgId), CharSet::of(" "));
    message.intl = address + " " + address;
    const CharSet separators = CharSet::of("./:");
    message.header.origNet = numberValue(extractWord(2, address, separators).view());
    message.header.origNode = numberValue(extractWord(3, address, separators).view());
    const ShortText point = extractWord(4, address, separators);
    message.fmpt = point.empty() ? 0 : numberValue(point.view());
}

} // namespace

void decodeStoredMessage(std::string_view bytes, CurrentMessage& message) {
    if (bytes.size() < headerSize)
        failWithNumber(errorNumber::readShort, "read stored message", "");
    message = CurrentMessage{};
    message.header = decodeHeader(reinterpret_cast<const unsigned char*>(bytes.data()));

    // The text starts behind the header; a 0x1A inside the header's binary
    // fields must not end it.
    TextCursor cursor = textCursor(bytes.substr(headerSize), LineEnds::CarriageReturn);
    do {
        const ShortText line = readTextLine(cursor);
        if (line.empty() || line.at(0) != kludgeMark) {
            message.body += line.view();
            message.body += "\r\n";
        }
        takeKludgeValue(upperText(line), message);
    } while (!atTextEnd(cursor));

    if (message.intl.empty() && !message.msgId.empty())
        applyMsgIdFallback(message);
}

void readStoredMessage(const std::string& path, CurrentMessage& message) {
    const std::string bytes = readWholeFile(path);
    if (bytes.size() < headerSize)
        failWithNumber(errorNumber::readShort, "read", path);
    decodeStoredMessage(bytes, message);
}

} // namespace kw
