#include "msgstore/message_numbering.h"

#include "msgstore/message_header.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/runtime_failure.h"
#include "text/text_helpers.h"

#include <cerrno>
#include <vector>

namespace kw {

namespace {

// The unsigned value of a text parseNumber has accepted, or none when it is
// negative or above 65535 (parseNumber itself keeps only 16 bits).
std::optional<std::uint16_t> smallPositiveValue(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '-')
        return std::nullopt;
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    unsigned base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    }
    std::uint32_t value = 0;
    for (char c : text) {
        value = value * base + static_cast<std::uint32_t>(hexDigitValue(c));
        if (value > highestMessageNumber)
            return std::nullopt;
    }
    if (value < 1)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// "1.msg", the extension in any letter case as the listing takes it.
bool isHighwaterFile(const std::string& name) {
    return name.size() == 5 && name[0] == '1' && name[1] == '.' && (name[2] | 0x20) == 'm' &&
           (name[3] | 0x20) == 's' && (name[4] | 0x20) == 'g';
}

// The tosser's highwater mark in 1.msg, when that file holds a full header.
std::optional<std::uint16_t> highwaterMark(const std::string& path) {
    const std::string bytes = readWholeFile(path);
    if (bytes.size() < headerSize)
        return std::nullopt;
    const std::uint16_t mark =
        decodeHeader(reinterpret_cast<const unsigned char*>(bytes.data())).replyTo;
    if (mark == 0)
        return std::nullopt;
    return mark;
}

} // namespace

std::optional<std::uint16_t> messageNumberOfName(std::string_view fileName) {
    const ShortText baseName(fileName.substr(0, fileName.find('.')));
    std::int16_t ignored = 0;
    if (!parseNumber(baseName, ignored))
        return std::nullopt;
    return smallPositiveValue(baseName.view());
}

std::uint16_t nextMessageNumber(const std::string& directory) {
    std::vector<bool> used(highestMessageNumber + 1, false);
    std::uint32_t highest = 1;
    for (const std::string& name : listMessageFiles(directory)) {
        if (const auto number = messageNumberOfName(name)) {
            used[*number] = true;
            highest = std::max<std::uint32_t>(highest, *number);
        }
        if (isHighwaterFile(name))
            if (const auto mark = highwaterMark(pathInDirectory(directory, name)))
                highest = std::max<std::uint32_t>(highest, *mark);
    }
    if (highest < highestMessageNumber)
        return static_cast<std::uint16_t>(highest + 1);
    for (std::uint32_t number = lowestAnswerNumber; number <= highestMessageNumber; ++number)
        if (!used[number])
            return static_cast<std::uint16_t>(number);
    failOperation(EEXIST, "number a message in", directory, OperationKind::Write);
}

ShortText nextMessageName(const std::string& directory) {
    return numberText(nextMessageNumber(directory)) + ".msg";
}

std::string pathInDirectory(const std::string& directory, std::string_view name) {
    if (directory.empty())
        return std::string(name);
    std::string path = directory;
    if (path.back() != '/')
        path += '/';
    path += name;
    return path;
}

} // namespace kw
