// SPDX-License-Identifier: MIT
// Message numbering over a random listing of the netmail directory, with
// deletions and publications in between: a number given out is never one
// that a name still listed (or a number published since) stands for, never
// below 2, and always the one the numbering rule names, checked against a
// plain model of the rule; only a full number space ends the run.
//
// Input: two bytes of the tosser's highwater mark (low byte first) and a
// byte of flags (bit 0: the 1.msg files hold a full header), then the
// listing, one name per line ("*A-B" stands for A.msg to B.msg), a zero
// byte, and the operations, one byte each (a deletion takes the next byte
// as the index of the name to delete).

#include "fuzz_check.h"
#include "fuzz_scratch.h"
#include "msgstore/message_header.h"
#include "msgstore/message_numbering.h"
#include "platform/runtime_failure.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

constexpr std::uint32_t highest = kw::highestMessageNumber;

// The model's scans over all numbers are no code under test: without
// coverage tracing they cost a hundredth.
#if defined(__clang__)
#define NOT_TRACED __attribute__((no_sanitize("coverage"), noinline))
#else
#define NOT_TRACED
#endif

// The names of a directory as a listing would give them: ".msg" in any
// letter case, not hidden, each name once.
bool isListable(std::string_view name) {
    return kw::hasMessageExtension(name) && name.front() != '.' &&
           name.find('/') == std::string_view::npos;
}

bool isHighwaterFile(std::string_view name) {
    if (name.size() != 5 || name[0] != '1' || name[1] != '.')
        return false;
    for (std::size_t k = 2; k < 5; ++k)
        if ((name[k] | 0x20) != ".msg"[k - 1])
            return false;
    return true;
}

std::optional<std::uint32_t> decimal(std::string_view text) {
    if (text.empty() || text.size() > 6)
        return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

struct Model {
    std::vector<std::string> names; // listed and not deleted, then published
    std::vector<std::uint32_t> users = std::vector<std::uint32_t>(highest + 1, 0);
    std::uint16_t markInFiles = 0;
    bool fullHeaders = false;
    std::size_t highwaterFiles = 0;

    void add(const std::string& name) {
        names.push_back(name);
        if (const auto number = kw::messageNumberOfName(name))
            ++users[*number];
        highwaterFiles += isHighwaterFile(name);
    }
    void remove(std::size_t index) {
        if (const auto number = kw::messageNumberOfName(names[index]))
            --users[*number];
        highwaterFiles -= isHighwaterFile(names[index]);
        names[index] = std::move(names.back());
        names.pop_back();
    }
    std::uint32_t mark() const { return fullHeaders && highwaterFiles > 0 ? markInFiles : 0; }
    NOT_TRACED std::uint32_t lowestFree(std::uint32_t from) const {
        for (std::uint32_t n = from; n <= highest; ++n)
            if (users[n] == 0)
                return n;
        return 0;
    }
    // The rule: one above the highest in use (the mark counts); after 65535,
    // the lowest free above the mark, then the lowest free from 2.
    NOT_TRACED std::uint32_t next() const {
        const std::uint32_t markNow = mark();
        std::uint32_t top = std::max<std::uint32_t>(1, markNow);
        for (std::uint32_t n = highest; n > top; --n)
            if (users[n] != 0) {
                top = n;
                break;
            }
        if (top < highest)
            return top + 1;
        if (markNow < highest)
            if (const std::uint32_t above = lowestFree(std::max<std::uint32_t>(2, markNow + 1)))
                return above;
        return lowestFree(2);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const std::string dir = fuzz::freshDirectory("netmail");
    Model model;
    model.markInFiles = static_cast<std::uint16_t>(data[0] | data[1] << 8);
    model.fullHeaders = (data[2] & 1) != 0;
    const auto parts =
        fuzz::pieces(std::string_view(reinterpret_cast<const char*>(data + 3), size - 3), 2);

    // The listing.
    std::unordered_set<std::string> seen;
    std::vector<bool> seenNumbers(highest + 1, false); // "N.msg" as numberText writes it
    auto list = [&](const std::string& name) {
        if (!isListable(name))
            return;
        const auto number = kw::messageNumberOfName(name);
        if (number && name == std::to_string(*number) + ".msg") {
            if (seenNumbers[*number])
                return;
            seenNumbers[*number] = true;
        } else if (!seen.insert(name).second) {
            return;
        }
        model.add(name);
    };
    std::string_view text = parts[0];
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::size_t dash = line.find('-');
        if (line.starts_with('*') && dash != std::string_view::npos) {
            const auto first = decimal(line.substr(1, dash - 1));
            const auto last = decimal(line.substr(dash + 1));
            if (first && last)
                for (std::uint32_t n = std::max<std::uint32_t>(*first, 1);
                     n <= std::min(*last, highest) && model.names.size() <= highest; ++n)
                    list(std::to_string(n) + ".msg");
        } else {
            list(std::string(line));
        }
    }
    kw::MessageListing listing;
    for (const std::string& name : model.names) {
        listing.names += name;
        listing.names += '\0';
        ++listing.count;
        if (isHighwaterFile(name)) {
            std::string header(kw::headerSize, '\0');
            header[184] = static_cast<char>(model.markInFiles & 0xFF); // replyTo
            header[185] = static_cast<char>(model.markInFiles >> 8);
            fuzz::writeFile(dir + "/" + name, model.fullHeaders ? header : header.substr(0, 10));
        }
    }
    kw::MessageNumbering numbering;
    kw::startNumbering(numbering, listing);

    // The operations, and a last numbering.
    std::string_view operations = parts[1];
    for (bool last = false; !last;) {
        last = operations.empty();
        const unsigned operation = last ? 1 : static_cast<unsigned char>(operations[0]) % 3;
        if (!last)
            operations.remove_prefix(1);
        if (operation == 0) {
            if (model.names.empty() || operations.empty())
                continue;
            const std::size_t index =
                static_cast<unsigned char>(operations[0]) % model.names.size();
            operations.remove_prefix(1);
            const std::string name = model.names[index];
            ::unlink((dir + "/" + name).c_str());
            kw::noteDeletedMessage(numbering, name);
            model.remove(index);
            continue;
        }
        const std::uint32_t expected = model.next();
        std::optional<std::uint16_t> given;
        try {
            given = kw::nextMessageNumber(numbering, dir);
        } catch (const kw::RuntimeFailure&) {
        }
        // Only a full number space ends the run.
        FUZZ_CHECK(given.has_value() == (expected != 0));
        if (!given)
            return 0;
        FUZZ_CHECK(*given >= kw::lowestAnswerNumber);
        FUZZ_CHECK(model.users[*given] == 0);
        FUZZ_CHECK(*given == expected);
        const std::string name = std::to_string(*given) + ".msg";
        FUZZ_CHECK(kw::messageNumberOfName(name) == *given);
        if (operation == 2) {
            kw::noteTakenNumber(numbering, *given);
            model.add(name);
        }
    }
    return 0;
}
