// SPDX-License-Identifier: MIT
#include "msgstore/answer_staging.h"

#include "platform/files.h"
#include "platform/input_stream.h"
#include "platform/paths.h"
#include "platform/runtime_failure.h"
#include "text/sha256.h"
#include "text/text_helpers.h"

#include <algorithm>

namespace kw {

namespace {

// Answers are readable by a tosser running as another user (the umask
// applies); they are never writable by others.
constexpr mode_t answerPermissions = 0666;

constexpr std::size_t digestDigits = 16;
constexpr std::string_view stagedExtension = ".tmp";
// The longest file name the host takes.
constexpr std::size_t longestFileName = 255;
// The probe of a run is named this stem, random digits and ".tmp"; an older
// version used the stem's name without the digits.
constexpr std::string_view probeStem = ".keywarden-answer-probe-";
constexpr std::string_view oldProbeName = ".keywarden-answer-probe.tmp";

bool isLowerHex(std::string_view text) {
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

bool isDecimal(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Probes, and the random-named temporaries of publishAnswer and of earlier
// versions: nobody's once the run holds the lock.
bool isRobotsTemporary(std::string_view name) {
    return name == oldProbeName || isTemporaryName(name, probeStem) ||
           isTemporaryName(name, temporaryAnswerStem);
}

// Nothing has that name in the netmail directory (a dangling link has it).
bool nameIsFree(const std::string& path) {
    return entryStatus(path, OperationKind::Open).kind == EntryKind::Missing;
}

// The entry at path is there and no regular file.
bool holdsNoRegularFile(const std::string& path) {
    const EntryKind kind = entryStatus(path, OperationKind::Open).kind;
    return kind != EntryKind::Missing && kind != EntryKind::Regular;
}

ShortText publishStaged(StagedAnswer& staged, MessageNumbering& numbering) {
    const ShortText name = takeMessageName(staged, numbering);
    syncDirectory(directoryOrCurrent(staged.netmailDir));
    return name;
}

} // namespace

std::optional<StagedNameParts> parseStagedName(std::string_view name) {
    const std::string_view stem = temporaryAnswerStem;
    if (name.size() <= stem.size() + digestDigits + 1 + stagedExtension.size() ||
        !name.starts_with(stem) || !name.ends_with(stagedExtension))
        return std::nullopt;
    StagedNameParts parts;
    parts.digest = name.substr(stem.size(), digestDigits);
    if (!isLowerHex(parts.digest) || name[stem.size() + digestDigits] != '-')
        return std::nullopt;
    std::string_view rest = name.substr(stem.size() + digestDigits + 1);
    rest.remove_suffix(stagedExtension.size());
    if (rest.size() > digestDigits + 1 && isLowerHex(rest.substr(0, digestDigits)) &&
        rest[digestDigits] == '-' && isDecimal(rest.substr(digestDigits + 1)))
        parts.nameHash = rest.substr(0, digestDigits);
    else
        parts.requestFileName = rest;
    return parts;
}

std::string fileNameHash(std::string_view requestFileName) {
    return digestHex(sha256(requestFileName)).substr(0, digestDigits);
}

bool isRobotsAnswerFile(std::string_view name) {
    return parseStagedName(name).has_value() || isRobotsTemporary(name);
}

// Gives the staged file its message name; never replaces a file. A name
// another program took meanwhile counts as in use, and the next free number
// is tried.
ShortText takeMessageName(StagedAnswer& staged, MessageNumbering& numbering) {
    std::uint16_t number = staged.number;
    for (;;) {
        if (number == 0 || numberInUse(numbering, number))
            number = nextMessageNumber(numbering, staged.netmailDir);
        const ShortText name = numberText(number) + ".msg";
        const bool published =
            commitStagedNoReplace(staged.file, pathInDirectory(staged.netmailDir, name.view()));
        noteTakenNumber(numbering, number);
        if (published)
            return name;
    }
}

std::string stagedAnswerName(std::string_view requestDigest, std::string_view requestFileName) {
    return std::string(temporaryAnswerStem) + std::string(requestDigest) + "-" +
           std::string(requestFileName) + std::string(stagedExtension);
}

std::string longStagedAnswerName(std::string_view requestDigest, std::string_view requestFileName,
                                 unsigned n) {
    return std::string(temporaryAnswerStem) + std::string(requestDigest) + "-" +
           fileNameHash(requestFileName) + "-" + std::to_string(n) + std::string(stagedExtension);
}

std::string storedMessageDigest(const std::string& path) {
    char buffer[65536];
    InputStream stream = openRegularInputStreamIfPresent(path, buffer, sizeof buffer);
    if (!stream.present)
        return "";
    Sha256 hash;
    char piece[65536];
    while (const std::size_t got = readStreamBytes(stream, piece, sizeof piece))
        sha256Update(hash, std::string_view(piece, got));
    return digestHex(sha256Final(hash)).substr(0, digestDigits);
}

std::string storedMessageDigest(std::string_view bytes) {
    return digestHex(sha256(bytes)).substr(0, digestDigits);
}

StagedAnswer stageAnswerAs(const AnswerMessage& answer, const std::string& netmailDir,
                           std::string_view requestFileName, std::string_view requestDigest,
                           MessageNumbering& numbering) {
    const std::uint16_t number = answerNumber(numbering, netmailDir, requestFileName);
    const std::string name = stagedAnswerName(requestDigest, requestFileName);
    std::string path = pathInDirectory(netmailDir, name);
    std::string leftAlone;
    const bool tooLong = name.size() > longestFileName;
    if (tooLong || holdsNoRegularFile(path)) {
        if (!tooLong)
            leftAlone = path;
        unsigned n = 1;
        while (
            !nameIsFree(path = pathInDirectory(
                            netmailDir, longStagedAnswerName(requestDigest, requestFileName, n))))
            ++n;
    }
    StagedAnswer staged{createStagedFile(path, answerPermissions), netmailDir, number,
                        std::move(leftAlone)};
    writeStagedFile(staged.file, answer.bytes);
    return staged;
}

void checkPublishing(const StagedAnswer& staged, MessageNumbering& numbering) {
    if (numbering.publishingChecked)
        return;
    const std::string directory = withoutTrailingSeparators(directoryOrCurrent(staged.netmailDir));
    // A name of the run's own: what another program (or a killed run) left
    // under some probe name never stands in the way.
    std::string probe;
    do
        probe = pathInDirectory(staged.netmailDir, temporaryName(probeStem));
    while (!nameIsFree(probe));
    try {
        // Neither way: an answer could only be published by replacing.
        if (const int error = tryNamingWithoutReplacing(staged.file.path(), probe); error != 0)
            failOperation(error, "publish answers in", directory, OperationKind::Write);
    } catch (const RuntimeFailure&) {
        removeFileQuietly(probe);
        throw;
    }
    numbering.publishingChecked = true;
}

ShortText publishStagedAnswer(StagedAnswer& staged, MessageNumbering& numbering) {
    keepStagedFile(staged.file);
    return publishStaged(staged, numbering);
}

ShortText publishAnswer(const AnswerMessage& answer, const std::string& netmailDir,
                        MessageNumbering& numbering) {
    // A name that begins with "." and ends in ".tmp": no "*.msg" listing of
    // the robot or a tosser ever shows it.
    StagedAnswer staged{createStagedTemporary(netmailDir, temporaryAnswerStem, answerPermissions),
                        netmailDir};
    writeStagedFile(staged.file, answer.bytes);
    return publishStaged(staged, numbering);
}

StagedAnswer leftStagedAnswer(const std::string& path, const std::string& netmailDir) {
    return StagedAnswer{keptStagedFile(path), netmailDir};
}

} // namespace kw
