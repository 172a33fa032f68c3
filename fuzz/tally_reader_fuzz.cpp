// SPDX-License-Identifier: MIT
// The bad-password tally's reader on any bytes (the file lies beside the
// list, where others may write): every line is either read or passed over,
// what the robot writes back reads as the same lines with none passed over,
// and counting and clearing keep it so.

#include "fuzz_check.h"
#include "security/bad_password_tally.h"

#include <cstdint>
#include <string_view>

namespace {

bool sameLines(const std::vector<kw::TallyLine>& a, const std::vector<kw::TallyLine>& b) {
    return kw::tallyBytes(a) == kw::tallyBytes(b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const kw::TallyText text = kw::parseTally(bytes);
    std::size_t lineCount = 0;
    for (std::size_t k = 0; k < bytes.size(); ++k)
        lineCount += bytes[k] == '\n' || k + 1 == bytes.size();
    FUZZ_CHECK(text.lines.size() + text.unreadLineNumbers.size() == lineCount);

    const std::string written = kw::tallyBytes(text.lines);
    const kw::TallyText again = kw::parseTally(written);
    FUZZ_CHECK(again.unreadLineNumbers.empty());
    FUZZ_CHECK(sameLines(again.lines, text.lines));

    // A bad password of the first address read: the request counted is not
    // locked out by its own count. Then one of another address, which leaves
    // the first one's line as it was; then the first one's change.
    kw::BadPasswordTally tally;
    tally.kept = true;
    tally.limit = 3;
    tally.lines = text.lines;
    const std::int64_t now = 1'800'000'000;
    const kw::ShortText first(text.lines.empty() ? "2:5020/1.0" : text.lines.front().address);
    kw::countBadPassword(tally, first, "0123456789abcdef", now);
    FUZZ_CHECK(kw::findTallyLine(tally, first) != nullptr);
    FUZZ_CHECK(kw::lockingCount(tally, first, "0123456789abcdef", now) == std::nullopt ||
               kw::findTallyLine(tally, first)->count > 3);
    const kw::TallyLine firstLine = *kw::findTallyLine(tally, first);
    const kw::ShortText other(first.view() == "1:1/1.0" ? "2:2/2.0" : "1:1/1.0");
    kw::countBadPassword(tally, other, "fedcba9876543210", now);
    FUZZ_CHECK(kw::findTallyLine(tally, other) != nullptr);
    FUZZ_CHECK(sameLines({*kw::findTallyLine(tally, first)}, {firstLine}));
    kw::clearTallyLine(tally, first);
    FUZZ_CHECK(kw::findTallyLine(tally, first) == nullptr);
    const kw::TallyText afterwards = kw::parseTally(kw::tallyBytes(tally.lines));
    FUZZ_CHECK(afterwards.unreadLineNumbers.empty());
    FUZZ_CHECK(sameLines(afterwards.lines, tally.lines));
    return 0;
}
