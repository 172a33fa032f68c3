// SPDX-License-Identifier: MIT
#pragma once

#include "config/settings.h"
#include "text/short_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

// The tally of bad passwords: which listed senders sent a wrong old password
// lately, how often, and which request was counted last. A sender that sent
// BAD_PASSWORD_LIMIT of them within a day is locked out of password changes
// until a day after the last one, so that a password cannot be guessed by
// sending request after request.

// The tally ".keywarden-tally" lives beside the list's target, as the reload
// marker does: the list's directory is written anyway, the program's
// directory may be read-only. Its replacements are written under
// temporaryTallyStem + "XXXXXXXX.tmp" beside it.
constexpr std::string_view tallyFileName = ".keywarden-tally";

// How long a counted bad password counts, in seconds.
constexpr std::int64_t tallyWindowSeconds = 24 * 60 * 60;

// One line of the tally: "ADDRESS COUNT LAST DIGEST", one space apart,
// ended by LF. LAST is the Unix seconds of the last counted failure, DIGEST
// the 16 hexadecimal digits that name the staged answer of the request
// counted last (the first 16 digits of the SHA-256 of its bytes).
struct TallyLine {
    std::string address;
    std::int32_t count = 0;
    std::int64_t last = 0;
    std::string digest;
};

// The tally's lines in the order their addresses were first counted, and the
// numbers (from 1) of the lines that did not read as a tally line (or named
// an address an earlier line named): those are passed over, and dropped at
// the next write.
struct TallyText {
    std::vector<TallyLine> lines;
    std::vector<std::int32_t> unreadLineNumbers;
};
TallyText parseTally(std::string_view bytes);
// The tally's bytes for its lines.
std::string tallyBytes(const std::vector<TallyLine>& lines);

// The tally of a run: kept only while the limit is not 0.
struct BadPasswordTally {
    bool kept = false;
    std::int32_t limit = 0;
    std::string path;
    std::vector<TallyLine> lines;
};

// The tally's path for a list path: in the directory of the list's target
// (through every symbolic link), or of the list path when that leads nowhere.
std::string tallyPath(const std::string& listPath);

// Reads the tally at the start of the netmail pass, with the run's locks
// held: with the limit 0 nothing is read and the tally is not kept. A
// missing tally is empty. One that is not a regular file, or that cannot be
// read, ends the run with 5 at "open PATH" (it is opened without waiting).
void readTally(const Settings& settings, BadPasswordTally& tally);

// Replaces the tally with its lines in one step that survives a crash: a
// new temporary file beside it (exclusive, 0600), synced, renamed over it,
// then its directory synced. A failure ends the run; the old tally stays.
void writeTally(const BadPasswordTally& tally);

// The line of address (compared exactly), none when it has none.
const TallyLine* findTallyLine(const BadPasswordTally& tally, const ShortText& address);

// Whether a line locks its address out now: its count is at least limit
// (not 0) and its last failure is less than a day ago.
bool locksOut(const TallyLine& line, std::int32_t limit, std::int64_t now);

// The count that locks out a request from address with requestDigest, none
// when the request is judged. A request that is the one counted last (a
// rerun, or the same bytes again) is not locked out by its own count.
std::optional<std::int32_t> lockingCount(const BadPasswordTally& tally, const ShortText& address,
                                         std::string_view requestDigest, std::int64_t now);

// Counts a bad password of address: one more when its last one is less than
// a day ago, else 1; its time becomes now and its digest requestDigest. A
// request that was counted last already is not counted again: false then,
// and nothing changed. An address that no tally line can hold (empty, or
// holding a blank or control byte) is not counted either.
bool countBadPassword(BadPasswordTally& tally, const ShortText& address,
                      std::string_view requestDigest, std::int64_t now);

// Removes the line of address: false when it has none.
bool clearTallyLine(BadPasswordTally& tally, const ShortText& address);

} // namespace kw
