// SPDX-License-Identifier: MIT
#include "msgstore/stored_message_reader.h"

#include "platform/input_stream.h"
#include "text/text_helpers.h"

#include <cstdint>
#include <optional>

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

// A value that is no number keeps its failure position.
std::uint16_t numberValue(std::string_view text) {
    return numberOrFailurePosition(ShortText(text));
}

// Stores what an upper-cased line carries; a later line of a kind wins.
void takeKludgeValue(std::string_view line, CurrentMessage& message) {
    if (line.starts_with(intlPrefix))
        message.intl = line.substr(intlPrefix.size());
    if (line.starts_with(toptPrefix))
        message.topt = numberValue(line.substr(toptPrefix.size()));
    if (line.starts_with(fmptPrefix))
        message.fmpt = numberValue(line.substr(fmptPrefix.size()));
    if (line.starts_with(msgIdPrefix))
        message.msgId = line.substr(msgIdPrefix.size());
    if (line.starts_with(pidPrefix))
        message.pid = line.substr(pidPrefix.size());
}

// A decimal number from 0 to 65535, digits only.
std::optional<std::uint16_t> decimalValue(std::string_view text) {
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// A message with a MSGID and no INTL takes its origin from the MSGID
// address, the part in front of an "@" (zone:net/node.point@domain). A
// MSGID whose net, node or point is no decimal number (another kind of
// origin) gives no origin: a failure position read as a node would name
// another link.
void applyMsgIdFallback(CurrentMessage& message) {
    const ShortText word = extractWord(1, ShortText(message.msgId), CharSet::of(" "));
    const ShortText address(word.view().substr(0, word.view().find('@')));
    const CharSet separators = CharSet::of("./:");
    const auto net = decimalValue(extractWord(2, address, separators).view());
    const auto node = decimalValue(extractWord(3, address, separators).view());
    const ShortText pointText = extractWord(4, address, separators);
    const auto point =
        pointText.empty() ? std::optional<std::uint16_t>(0) : decimalValue(pointText.view());
    if (!net || !node || !point)
        return;
    message.intl = CappedText<40>(address + " " + address);
    message.header.origNet = *net;
    message.header.origNode = *node;
    message.fmpt = *point;
}

// Reads the header and the text's kludge values from stream.
StoredMessageRead readMessage(InputStream& stream, CurrentMessage& message) {
    message = CurrentMessage{};
    unsigned char header[headerSize];
    const std::size_t got = readStreamBytes(stream, reinterpret_cast<char*>(header), headerSize);
    if (got < headerSize)
        return StoredMessageRead{false, got, false, std::nullopt};
    message.header = decodeHeader(header);

    // The text starts behind the header; a 0x1A inside the header's binary
    // fields does not end it. It is read from the stream line by line, so a
    // message of any size takes no more than the buffer. Only kludge lines
    // carry values, so only they are upper-cased and tested.
    char line[lineCapacity];
    do {
        const std::size_t length = readStreamLine(stream, line);
        if (length == 0 || line[0] != kludgeMark)
            continue;
        for (std::size_t k = 0; k < length; ++k)
            line[k] = static_cast<char>(upperChar(static_cast<unsigned char>(line[k])));
        takeKludgeValue(std::string_view(line, length), message);
    } while (!atStreamTextEnd(stream));

    if (message.intl.empty() && !message.msgId.empty())
        applyMsgIdFallback(message);
    return StoredMessageRead{true, 0, false, std::nullopt};
}

} // namespace

StoredMessageRead decodeStoredMessage(std::string_view bytes, CurrentMessage& message) {
    InputStream stream = memoryInputStream(bytes);
    return readMessage(stream, message);
}

StoredMessageRead readStoredMessage(const std::string& path, CurrentMessage& message, char* buffer,
                                    std::size_t capacity) {
    InputStream stream = openRegularInputStreamIfPresent(path, buffer, capacity);
    if (!stream.present) {
        message = CurrentMessage{};
        return StoredMessageRead{false, 0, true, std::nullopt};
    }
    StoredMessageRead read = readMessage(stream, message);
    read.wholeFile = wholeFileInBuffer(stream);
    return read;
}

StoredMessageRead readStoredMessage(const std::string& path, CurrentMessage& message) {
    char buffer[storedMessageBufferSize];
    StoredMessageRead read = readStoredMessage(path, message, buffer, sizeof buffer);
    read.wholeFile.reset(); // the buffer ends here
    return read;
}

} // namespace kw
