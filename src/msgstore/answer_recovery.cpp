// SPDX-License-Identifier: MIT
#include "msgstore/answer_recovery.h"

#include "msgstore/answer_staging.h"
#include "msgstore/message_header.h"
#include "platform/files.h"
#include "platform/input_stream.h"
#include "platform/paths.h"
#include "platform/runtime_failure.h"

#include <optional>
#include <unordered_map>

namespace kw {

namespace {

// A request's file name as a listing of stored messages can give it.
bool isMessageFileName(std::string_view name) {
    return !name.empty() && name[0] != '.' && name.find('/') == std::string_view::npos &&
           hasMessageExtension(name);
}

// An answer is complete when it ends with its origin line and that line's end.
bool isCompleteAnswer(std::string_view bytes) {
    constexpr std::string_view origin = " * Origin: ";
    if (bytes.size() < headerSize + origin.size() + 2 || !bytes.ends_with(")\r\n"))
        return false;
    const std::string_view body = bytes.substr(0, bytes.size() - 2);
    const std::size_t lineStart = body.rfind("\r\n");
    return lineStart != std::string_view::npos && lineStart >= headerSize &&
           body.substr(lineStart + 2).starts_with(origin);
}

// The listed request a long staged name stands for: the listed name whose
// hash it carries, hashed once per run for all such names.
struct ListedNameHashes {
    const MessageListing& listing;
    bool hashed = false;
    std::unordered_map<std::string, std::string> requestOfHash = {};
};

std::string requestOfHash(ListedNameHashes& hashes, std::string_view nameHash) {
    if (!hashes.hashed) {
        std::size_t position = 0;
        std::string_view listed;
        while (nextListedName(hashes.listing, position, listed))
            hashes.requestOfHash.emplace(fileNameHash(listed), std::string(listed));
        hashes.hashed = true;
    }
    const auto found = hashes.requestOfHash.find(std::string(nameHash));
    return found == hashes.requestOfHash.end() ? std::string() : found->second;
}

// The bytes of a regular file, read without waiting; nothing when the
// entry is gone or no regular file.
std::optional<std::string> regularFileBytes(const std::string& path) {
    char buffer[65536];
    InputStream stream = openRegularInputStreamIfPresent(path, buffer, sizeof buffer);
    if (!stream.present)
        return std::nullopt;
    std::string bytes;
    char piece[65536];
    while (const std::size_t got = readStreamBytes(stream, piece, sizeof piece))
        bytes.append(piece, got);
    return bytes;
}

// Settles one staged answer that an earlier run left, into left. An entry
// of the robot's names that it cannot use goes to leftAlone.
void settleOne(const std::string& netmailDir, const std::string& path, std::string_view name,
               ListedNameHashes& hashes, bool publishNow, MessageNumbering& numbering,
               LeftAnswers& left, std::vector<std::string>& leftAlone) {
    const EntryStatus entry = entryStatus(path, OperationKind::Read);
    if (entry.kind == EntryKind::Missing)
        return;
    const auto parts = parseStagedName(name);
    // A FIFO, a directory or a link under the robot's names, or a staged
    // name no request could have given ("..").
    if (entry.kind != EntryKind::Regular ||
        (parts && parts->nameHash.empty() && !isMessageFileName(parts->requestFileName))) {
        leftAlone.push_back(path);
        return;
    }
    // A file of two names was published by a link whose temporary name had
    // not yet been dropped.
    if (!parts || entry.linkCount != 1) {
        deleteFile(path);
        return;
    }
    // Swapped for something else since it was examined: left alone too.
    const std::optional<std::string> bytes = regularFileBytes(path);
    if (!bytes) {
        leftAlone.push_back(path);
        return;
    }
    if (!isCompleteAnswer(*bytes)) {
        deleteFile(path);
        return;
    }
    const std::string requestFileName = parts->nameHash.empty()
                                            ? std::string(parts->requestFileName)
                                            : requestOfHash(hashes, parts->nameHash);
    if (!requestFileName.empty() &&
        storedMessageDigest(pathInDirectory(netmailDir, requestFileName)) == parts->digest) {
        // Its request is judged again; the answer stays until then.
        left.kept.emplace(requestFileName, path);
        return;
    }
    if (!publishNow) {
        left.heldBack.push_back(path);
        return;
    }
    // Left by an earlier run: it stays if it cannot be published now either.
    StagedAnswer leftover = leftStagedAnswer(path, netmailDir);
    left.published.push_back(takeMessageName(leftover, numbering));
}

} // namespace

LeftAnswers settleStagedAnswers(const std::string& netmailDir, const MessageListing& listing,
                                MessageNumbering& numbering, std::vector<std::string>& leftAlone,
                                bool publishNow) {
    // The names first: publishing adds entries to the directory being listed.
    std::vector<std::string> names =
        entryNamesStartingWith(directoryOrCurrent(netmailDir), temporaryAnswerStem);
    std::erase_if(names, [](const std::string& name) { return !isRobotsAnswerFile(name); });
    ListedNameHashes hashes{listing};
    LeftAnswers left;
    for (const std::string& name : names)
        settleOne(netmailDir, pathInDirectory(netmailDir, name), name, hashes, publishNow,
                  numbering, left, leftAlone);
    if (!names.empty())
        syncDirectory(directoryOrCurrent(netmailDir));
    return left;
}

} // namespace kw
