#include "msgstore/answer_writer.h"

#include "msgstore/current_message.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/host_calls.h"
#include "platform/input_stream.h"
#include "platform/runtime_failure.h"
#include "platform/temporary_files.h"
#include "text/sha256.h"
#include "text/text_helpers.h"
#include "text/text_lines.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <sys/stat.h>
#include <unordered_map>

namespace kw {

namespace {

// An address text cut at its separators: zone before ":", net up to "/",
// node up to ".", point behind it. A part whose separator is missing is
// empty (a text without ":" has no zone and starts with its net).
struct AddressParts {
    std::string_view zone;
    std::string_view net;
    std::string_view node;
    std::string_view point;
    std::string_view withoutZoneAndPoint; // "net/node"
};

AddressParts addressParts(std::string_view address) {
    AddressParts parts;
    std::size_t netStart = 0;
    if (const std::size_t colon = address.find(':'); colon != std::string_view::npos) {
        parts.zone = address.substr(0, colon);
        netStart = colon + 1;
    }
    const std::size_t slash = address.find('/', netStart);
    const std::size_t dot = address.find('.', slash == std::string_view::npos ? netStart : slash);
    const std::size_t netEnd = std::min(slash, dot);
    parts.net = address.substr(netStart, std::min(netEnd, address.size()) - netStart);
    if (slash != std::string_view::npos)
        parts.node = address.substr(slash + 1, std::min(dot, address.size()) - (slash + 1));
    if (dot != std::string_view::npos)
        parts.point = address.substr(dot + 1);
    parts.withoutZoneAndPoint = address.substr(netStart, std::min(dot, address.size()) - netStart);
    return parts;
}

// Address words that are not numbers keep parseNumber's failure position.
std::uint16_t wordValue(std::string_view word) {
    return numberOrFailurePosition(ShortText(word));
}

std::uint16_t pointValue(std::string_view word) {
    return word.empty() ? 0 : wordValue(word);
}

// A zone that is not a number is unknown: 0.
std::uint16_t zoneValue(std::string_view zone) {
    std::int16_t value = 0;
    return parseNumber(ShortText(zone), value) ? static_cast<std::uint16_t>(value) : 0;
}

// The fields one side of the answer's address goes to: net and node in the
// header, the point both in its kludge (FMPT or TOPT) and in the header.
struct AddressFields {
    std::uint16_t& net;
    std::uint16_t& node;
    std::uint16_t& kludgePoint;
    std::uint16_t& headerPoint;
};

void setAddressFields(const AddressParts& parts, const AddressFields& fields) {
    fields.net = wordValue(parts.net);
    fields.node = wordValue(parts.node);
    fields.kludgePoint = pointValue(parts.point);
    fields.headerPoint = fields.kludgePoint;
}

ShortText addressWithoutPoint(std::string_view zone, const AddressParts& parts) {
    return ShortText(zone) + ":" + parts.withoutZoneAndPoint;
}

// Rebuilds the INTL text and the destination zone from both answer addresses.
void composeAnswerRouting(CurrentMessage& message) {
    const AddressParts origin = addressParts(message.answerOrigin.view());
    const AddressParts destination = addressParts(message.answerDestination.view());
    // The robot address as configured, up to its point part, character for
    // character: an address written without a zone gets no ":".
    const std::string_view originText = message.answerOrigin.view();
    const ShortText originWord(originText.substr(0, originText.find('.')));
    ShortText destinationWord;
    if (!message.answerDestination.empty()) {
        const std::string_view zone = destination.zone.empty() ? origin.zone : destination.zone;
        destinationWord = addressWithoutPoint(zone, destination);
        message.header.destZone = zoneValue(zone);
    }
    message.intl = CappedText<40>(destinationWord + " " + originWord);
}

template <std::size_t Width>
void setTextField(unsigned char (&field)[Width], const ShortText& text) {
    std::fill_n(field, Width, static_cast<unsigned char>(' '));
    textToZeroField(text, field, Width);
}

} // namespace

void setAnswerOrigin(CurrentMessage& message, const ShortText& address) {
    message.answerOrigin = address;
    const AddressParts parts = addressParts(address.view());
    setAddressFields(parts, {message.header.origNet, message.header.origNode, message.fmpt,
                             message.header.origPoint});
    message.header.origZone = zoneValue(parts.zone);
    composeAnswerRouting(message);
}

// composeAnswerRouting sets the destination's zone field: a destination
// without a zone of its own takes the origin's.
void setAnswerDestination(CurrentMessage& message, const ShortText& address) {
    message.answerDestination = address;
    setAddressFields(addressParts(address.view()), {message.header.destNet, message.header.destNode,
                                                    message.topt, message.header.destPoint});
    composeAnswerRouting(message);
}

void setFromUserName(CurrentMessage& message, const ShortText& text) {
    setTextField(message.header.fromUserName, text);
}

void setToUserName(CurrentMessage& message, const ShortText& text) {
    setTextField(message.header.toUserName, text);
}

void setSubject(CurrentMessage& message, const ShortText& text) {
    setTextField(message.header.subject, text);
}

void setDateTime(CurrentMessage& message, const ShortText& text) {
    setTextField(message.header.dateTime, text);
}

void setAttribute(CurrentMessage& message, std::uint16_t value) {
    message.header.attribute = value;
}

namespace {

// Answers are readable by a tosser running as another user (the umask
// applies); they are never writable by others.
constexpr mode_t answerPermissions = 0666;

void appendKludgeLine(AnswerMessage& answer, std::string_view prefix, std::string_view value) {
    answer.bytes += '\x01';
    answer.bytes += prefix;
    answer.bytes += value;
    answer.bytes += crlf;
}

// Gives the staged file its message name; never replaces a file. A name
// another program took meanwhile counts as in use, and the next free number
// is tried.
ShortText takeMessageName(StagedFile& staged, const std::string& netmailDir, std::uint16_t number,
                          MessageNumbering& numbering) {
    for (;;) {
        if (number == 0 || numberInUse(numbering, number))
            number = nextMessageNumber(numbering, netmailDir);
        const ShortText name = numberText(number) + ".msg";
        const bool published =
            commitStagedNoReplace(staged, pathInDirectory(netmailDir, name.view()));
        noteTakenNumber(numbering, number);
        if (published)
            return name;
    }
}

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

// What a staged answer's name tells of its request: the digest of its bytes,
// and either its file name or (the long form) the hash of that name.
struct StagedNameParts {
    std::string_view digest;
    std::string_view requestFileName; // empty in the long form
    std::string_view nameHash;        // empty in the short form
};

// The parts of a name of the staged form: stem, 16 hexadecimal digits, "-",
// a rest and ".tmp"; nothing for any other name. The rest is the request's
// file name, or 16 hexadecimal digits, "-" and a number in the long form
// (no file name a listing gives has that shape: those end in ".msg").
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

// A request's file name as a listing of stored messages can give it.
bool isMessageFileName(std::string_view name) {
    return !name.empty() && name[0] != '.' && name.find('/') == std::string_view::npos &&
           hasMessageExtension(name);
}

// The 16 hexadecimal digits of the SHA-256 of a request's file name that
// stand for it in a long staged name.
std::string fileNameHash(std::string_view requestFileName) {
    return sha256Hex(requestFileName).substr(0, digestDigits);
}

// Probes, and the random-named temporaries of publishAnswer and of earlier
// versions: nobody's once the run holds the lock.
bool isRobotsTemporary(std::string_view name) {
    return name == oldProbeName || isTemporaryName(name, probeStem) ||
           isTemporaryName(name, temporaryAnswerStem);
}

// Staged answers and the temporaries.
bool isRobotsAnswerFile(std::string_view name) {
    return parseStagedName(name).has_value() || isRobotsTemporary(name);
}

// An answer is complete when it ends with its origin line and that line's end.
bool isCompleteAnswer(std::string_view bytes) {
    constexpr std::string_view origin = " * Origin: ";
    if (bytes.size() < 190 + origin.size() + 2 || !bytes.ends_with(")\r\n"))
        return false;
    const std::string_view body = bytes.substr(0, bytes.size() - 2);
    const std::size_t lineStart = body.rfind("\r\n");
    return lineStart != std::string_view::npos && lineStart >= 190 &&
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
    struct stat info {};
    if (host::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return;
        failOperation(errno, "examine", path, OperationKind::Read);
    }
    const auto parts = parseStagedName(name);
    // A FIFO, a directory or a link under the robot's names, or a staged
    // name no request could have given ("..").
    if (!S_ISREG(info.st_mode) ||
        (parts && parts->nameHash.empty() && !isMessageFileName(parts->requestFileName))) {
        leftAlone.push_back(path);
        return;
    }
    // A file of two names was published by a link whose temporary name had
    // not yet been dropped.
    if (!parts || info.st_nlink != 1) {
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
    left.published.push_back(takeMessageName(leftover.file, netmailDir, 0, numbering));
}

// Nothing has that name in the netmail directory (a dangling link has it).
bool nameIsFree(const std::string& path) {
    struct stat info {};
    if (host::lstat(path.c_str(), &info) == 0)
        return false;
    if (errno != ENOENT)
        failOperation(errno, "examine", path, OperationKind::Open);
    return true;
}

// The entry at path is there and no regular file.
bool holdsNoRegularFile(const std::string& path) {
    struct stat info {};
    if (host::lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT)
            failOperation(errno, "examine", path, OperationKind::Open);
        return false;
    }
    return !S_ISREG(info.st_mode);
}

} // namespace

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

StagedAnswer stageAnswerAs(const AnswerMessage& answer, const std::string& netmailDir,
                           std::string_view requestFileName, MessageNumbering& numbering) {
    const std::uint16_t number = answerNumber(numbering, netmailDir, requestFileName);
    const std::string digest = storedMessageDigest(pathInDirectory(netmailDir, requestFileName));
    std::string path = pathInDirectory(netmailDir, stagedAnswerName(digest, requestFileName));
    std::string leftAlone;
    const bool tooLong = stagedAnswerName(digest, requestFileName).size() > longestFileName;
    if (tooLong || holdsNoRegularFile(path)) {
        if (!tooLong)
            leftAlone = path;
        unsigned n = 1;
        while (!nameIsFree(
            path = pathInDirectory(netmailDir, longStagedAnswerName(digest, requestFileName, n))))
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
    const std::string& stagedPath = staged.file.path();
    const char* from = stagedPath.c_str();
    // A name of the run's own: what another program (or a killed run) left
    // under some probe name never stands in the way.
    std::string probe;
    do
        probe = pathInDirectory(staged.netmailDir, temporaryName(probeStem));
    while (!nameIsFree(probe));
    try {
        if (host::renameNoReplace(from, probe.c_str()) == 0) {
            if (!renameNoReplace(probe, stagedPath))
                failOperation(EEXIST, "rename " + probe + " to", stagedPath, OperationKind::Write);
        } else if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
            failOperation(errno, "rename " + stagedPath + " to", probe, OperationKind::Write);
        } else if (host::link(from, probe.c_str()) == 0) {
            deleteFile(probe);
        } else {
            // Neither way: an answer could only be published by replacing.
            failOperation(errno, "publish answers in", directory, OperationKind::Write);
        }
    } catch (const RuntimeFailure&) {
        removeFileQuietly(probe);
        throw;
    }
    numbering.publishingChecked = true;
}

AnswerMessage beginAnswer(const CurrentMessage& message, SerialGenerator& serials) {
    AnswerMessage answer;
    const auto header = encodeHeader(message.header);
    answer.bytes.assign(reinterpret_cast<const char*>(header.data()), header.size());
    appendKludgeLine(answer, "INTL ", message.intl.view());
    appendKludgeLine(answer,
                     "MSGID: ", (senderAddressText(message) + " " + nextSerial(serials)).view());
    appendKludgeLine(answer, "FMPT ", numberText(message.fmpt).view());
    appendKludgeLine(answer, "TOPT ", numberText(message.topt).view());
    return answer;
}

void appendAnswerLine(AnswerMessage& answer, std::string_view line) {
    answer.bytes += line;
    answer.bytes += crlf;
}

namespace {

ShortText publishStaged(StagedAnswer& staged, MessageNumbering& numbering) {
    const ShortText name =
        takeMessageName(staged.file, staged.netmailDir, staged.number, numbering);
    syncDirectory(directoryOrCurrent(staged.netmailDir));
    return name;
}

} // namespace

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

LeftAnswers settleStagedAnswers(const std::string& netmailDir, const MessageListing& listing,
                                MessageNumbering& numbering, std::vector<std::string>& leftAlone,
                                bool publishNow) {
    // The names first: publishing adds entries to the directory being listed.
    std::vector<std::string> names;
    {
        DirectoryHandle directory(host::opendir(directoryOrCurrent(netmailDir).c_str()));
        if (!directory.isOpen())
            return {};
        while (const dirent* entry = host::readdir(directory.listing))
            if (isRobotsAnswerFile(entry->d_name))
                names.emplace_back(entry->d_name);
    }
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
