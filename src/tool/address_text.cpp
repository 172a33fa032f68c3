// SPDX-License-Identifier: MIT
#include "tool/address_text.h"

#include <cstdint>
#include <string>

namespace kw {

namespace {

// Reads decimal digits up to the next stop character (or the end).
std::optional<std::uint32_t> numberUpTo(std::string_view& text, std::string_view stops) {
    std::uint32_t value = 0;
    std::size_t length = 0;
    while (length < text.size() && stops.find(text[length]) == std::string_view::npos) {
        const char c = text[length];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Testing after each digit keeps value small: at most 65535 before a step, so at most
        // 655359 after it, however many digits follow. Leading zeros do no harm.
        if (value > 65535)
            return std::nullopt;
        ++length;
    }
    if (length == 0)
        return std::nullopt;
    text.remove_prefix(length);
    return value;
}

bool takeChar(std::string_view& text, char c) {
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

} // namespace

std::optional<ShortText> canonicalAddress(std::string_view typed) {
    std::string_view rest = typed;
    const auto zone = numberUpTo(rest, ":");
    if (!zone || !takeChar(rest, ':'))
        return std::nullopt;
    const auto net = numberUpTo(rest, "/");
    if (!net || !takeChar(rest, '/'))
        return std::nullopt;
    // The stop character stays in rest, which is how the next step tells whether a point follows.
    const auto node = numberUpTo(rest, ".");
    if (!node)
        return std::nullopt;
    std::uint32_t point = 0;
    if (takeChar(rest, '.')) {
        // With no stop characters, all that is left must be digits, so "2:5020/9.1.3" is refused
        // here.
        const auto given = numberUpTo(rest, "");
        if (!given)
            return std::nullopt;
        point = *given;
    }
    if (!rest.empty())
        return std::nullopt;
    // Rebuilding the text from the numbers drops leading zeros: "02:5020/009" becomes
    // "2:5020/9.0".
    return ShortText(std::to_string(*zone) + ":" + std::to_string(*net) + "/" +
                     std::to_string(*node) + "." + std::to_string(point));
}

// The dot in the suffix keeps points such as 10 or 20 from matching.
bool isPointZero(const ShortText& canonical) {
    return canonical.view().ends_with(".0");
}

} // namespace kw
