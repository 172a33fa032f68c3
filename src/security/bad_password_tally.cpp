// SPDX-License-Identifier: MIT
#include "security/bad_password_tally.h"

#include "platform/files.h"
#include "platform/temporary_files.h"
#include "text/text_helpers.h"

#include <algorithm>
#include <charconv>

namespace kw {

namespace {

// Empty text is not a decimal, so parseTallyLine can look at the first character of a field once
// it has been read as a number.
bool isDecimal(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal of at most maxDigits digits, without sign.
template <typename Number>
bool readDecimal(std::string_view text, std::size_t maxDigits, Number& value) {
    // The digit limit is the overflow guard: 9 digits fit a 32-bit count and 18 digits a 64-bit
    // time, so the loop needs no check of its own. Leading zeros pass.
    if (!isDecimal(text) || text.size() > maxDigits)
        return false;
    value = 0;
    for (const char c : text)
        value = static_cast<Number>(value * 10 + (c - '0'));
    return true;
}

// The largest count a line holds (9 digits).
constexpr std::int32_t largestCount = 999'999'999;

// Upper case is refused, since digests are compared byte for byte.
bool isDigestText(std::string_view text) {
    return text.size() == 16 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// An address a tally line can hold: one word of visible ASCII.
bool isTallyAddress(std::string_view text) {
    // Blanks must stay out because a space separates the fields and LF ends the line.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 32 && byte < 127;
    });
}

std::optional<TallyLine> parseTallyLine(std::string_view text) {
    std::string_view fields[4];
    std::size_t start = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        // The last field takes the rest of the line, so a fifth word ends up in the digest and
        // fails its length check. Two spaces in a row give an empty field, which is refused as
        // well.
        const std::size_t space = k < 3 ? text.find(' ', start) : text.size();
        if (space == std::string_view::npos)
            return std::nullopt;
        fields[k] = text.substr(start, space - start);
        start = space + 1;
    }
    TallyLine line;
    // The count never starts with 0; the time fits 18 digits.
    if (!isTallyAddress(fields[0]) || !readDecimal(fields[1], 9, line.count) ||
        fields[1].front() == '0' || !readDecimal(fields[2], 18, line.last) ||
        !isDigestText(fields[3]))
        return std::nullopt;
    line.address = fields[0];
    line.digest = fields[3];
    return line;
}

std::vector<TallyLine>::iterator lineOf(BadPasswordTally& tally, std::string_view address) {
    return std::find_if(tally.lines.begin(), tally.lines.end(),
                        [&](const TallyLine& line) { return line.address == address; });
}

} // namespace

TallyText parseTally(std::string_view bytes) {
    TallyText text;
    std::int32_t lineNumber = 0;
    std::size_t start = 0;
    while (start < bytes.size()) {
        ++lineNumber;
        const std::size_t end = bytes.find('\n', start);
        // A last line without its LF is a line cut short.
        const std::optional<TallyLine> line =
            end == std::string_view::npos ? std::nullopt
                                          : parseTallyLine(bytes.substr(start, end - start));
        // The first line of an address wins. Keeping addresses unique lets the lookups stop at
        // their first match.
        const bool repeated = line && std::any_of(text.lines.begin(), text.lines.end(),
                                                  [&](const TallyLine& earlier) {
                                                      return earlier.address == line->address;
                                                  });
        if (line && !repeated)
            text.lines.push_back(*line);
        else
            text.unreadLineNumbers.push_back(lineNumber);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return text;
}

std::string tallyBytes(const std::vector<TallyLine>& lines) {
    // Written at every bad password, so built in one buffer without a
    // string per number.
    std::size_t size = 0;
    // Upper bound for a line: three spaces, 20 characters for each of the two numbers (the longest
    // 64-bit value, sign included) and the LF. This room is why the to_chars results below are
    // used without an error check.
    for (const TallyLine& line : lines)
        size += line.address.size() + line.digest.size() + 3 + 2 * 20 + 1;
    std::string bytes(size, '\0');
    char* out = bytes.data();
    char* const end = out + size;
    for (const TallyLine& line : lines) {
        out = std::copy(line.address.begin(), line.address.end(), out);
        *out++ = ' ';
        out = std::to_chars(out, end, line.count).ptr;
        *out++ = ' ';
        out = std::to_chars(out, end, line.last).ptr;
        *out++ = ' ';
        out = std::copy(line.digest.begin(), line.digest.end(), out);
        *out++ = '\n';
    }
    // Cuts off the room that shorter numbers left unused.
    bytes.resize(static_cast<std::size_t>(out - bytes.data()));
    return bytes;
}

std::string tallyPath(const std::string& listPath) {
    const auto target = resolvedPathIfExists(listPath);
    return pathInDirectory(directoryOf(target ? *target : listPath), tallyFileName);
}

void readTally(const Settings& settings, BadPasswordTally& tally) {
    // Starts from an empty tally, so with limit 0 kept stays false, and lockingCount and
    // countBadPassword return before they look at any line.
    tally = BadPasswordTally{};
    tally.limit = settings.badPasswordLimit;
    if (tally.limit == 0)
        return;
    tally.kept = true;
    tally.path = tallyPath(settings.securityListPath.str());
    if (const std::optional<std::string> bytes = readRegularFileIfExists(tally.path))
        tally.lines = parseTally(*bytes).lines;
}

void writeTally(const BadPasswordTally& tally) {
    const std::string directory = directoryOf(tally.path);
    // Created in the tally's own directory, because a rename cannot cross file systems.
    StagedFile temporary = createStagedTemporary(directory, temporaryTallyStem, 0600);
    writeStagedFile(temporary, tallyBytes(tally.lines));
    commitStagedReplacing(temporary, tally.path);
    syncDirectory(directory);
}

const TallyLine* findTallyLine(const BadPasswordTally& tally, const ShortText& address) {
    for (const TallyLine& line : tally.lines)
        if (line.address == address.view())
            return &line;
    return nullptr;
}

bool locksOut(const TallyLine& line, std::int32_t limit, std::int64_t now) {
    // A last failure at 1000 still locks at 87399 and no longer at 87400.
    return limit > 0 && line.count >= limit && now - line.last < tallyWindowSeconds;
}

std::optional<std::int32_t> lockingCount(const BadPasswordTally& tally, const ShortText& address,
                                         std::string_view requestDigest, std::int64_t now) {
    if (!tally.kept)
        return std::nullopt;
    const TallyLine* line = findTallyLine(tally, address);
    if (line == nullptr || !locksOut(*line, tally.limit, now))
        return std::nullopt;
    // With limit 3, a rerun of the request that brought the count to 3 is tested with 2 and judged
    // again. At count 4 the test still sees 3, so the sender stays locked out and 4 is returned.
    if (line->digest == requestDigest) {
        // The count without this request's own.
        TallyLine before = *line;
        --before.count;
        if (!locksOut(before, tally.limit, now))
            return std::nullopt;
    }
    return line->count;
}

bool countBadPassword(BadPasswordTally& tally, const ShortText& address,
                      std::string_view requestDigest, std::int64_t now) {
    // Refuses whatever parseTallyLine would not read back. This function changes only the lines in
    // memory; writeTally puts them on disk.
    if (!tally.kept || !isTallyAddress(address.view()) || !isDigestText(requestDigest))
        return false;
    const auto found = lineOf(tally, address.view());
    if (found == tally.lines.end()) {
        tally.lines.push_back(TallyLine{address.str(), 1, now, std::string(requestDigest)});
        return true;
    }
    // Tested before the window, so a request seen again after more than a day neither counts nor
    // renews the time.
    if (found->digest == requestDigest)
        return false;
    // Must be worked out before last is overwritten below.
    const bool withinWindow = now - found->last < tallyWindowSeconds;
    // The cap keeps the count at 9 digits; a tenth would make the line unreadable at the next run.
    found->count = withinWindow ? std::min(found->count + 1, largestCount) : 1;
    found->last = now;
    found->digest = requestDigest;
    return true;
}

// Removes the line in memory only; true means the lines now differ from what was read or last
// written.
bool clearTallyLine(BadPasswordTally& tally, const ShortText& address) {
    const auto found = lineOf(tally, address.view());
    if (found == tally.lines.end())
        return false;
    tally.lines.erase(found);
    return true;
}

} // namespace kw
