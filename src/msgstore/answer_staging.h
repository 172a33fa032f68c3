// SPDX-License-Identifier: MIT
#pragma once

#include "msgstore/answer_message.h"
#include "msgstore/message_numbering.h"
#include "platform/temporary_files.h"
#include "text/short_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kw {

// An answer written complete and flushed to disk under a temporary name in
// the netmail directory that no "*.msg" listing shows, not yet published.
// number: the number found for it before anything was changed (0: none
// yet, the next free one is taken when it is published). The file is
// removed when its owner goes out of scope unless it was published or kept.
// leftAlone: the path of an entry that is no regular file (a FIFO, a
// directory) and held the answer's staged name, so that the long one was
// taken; empty when there was none.
struct StagedAnswer {
    StagedFile file;
    std::string netmailDir;
    std::uint16_t number = 0;
    std::string leftAlone = {};
};

// The staged answer of a request is named after it:
// ".keywarden-answer-" + the first 16 hexadecimal digits of the SHA-256 of
// the request's bytes + "-" + the request's file name + ".tmp". So a run
// that finds one, after another run was interrupted, knows which request it
// answers and whether that request is still there.
std::string stagedAnswerName(std::string_view requestDigest, std::string_view requestFileName);
// Where that name would be longer than a file name may be, or an entry that
// is no regular file holds it, the long form stands for it:
// ".keywarden-answer-" + the request's 16 digits + "-" + the first 16
// hexadecimal digits of the SHA-256 of the request's file name + "-" + n +
// ".tmp", n = 1, 2, ... the first whose name is free. Its request is the
// listed "*.msg" whose name hashes to those digits.
std::string longStagedAnswerName(std::string_view requestDigest, std::string_view requestFileName,
                                 unsigned n);

// The 16 hexadecimal digits of a stored message file's SHA-256 that name its
// answer; empty when the file does not exist or is no regular file (it is
// opened without waiting). Read in pieces of a fixed size.
std::string storedMessageDigest(const std::string& path);
// The same digits for a stored message's bytes already in memory.
std::string storedMessageDigest(std::string_view bytes);

// Finds the answer's number (answerNumber for the request), then writes the
// answer complete to its staged name, which requestDigest (the request's
// storedMessageDigest) names. A failure ends the run (RuntimeFailure)
// and leaves no file of the answer behind, where the host allows its removal:
// a full number space or a netmail directory that cannot be written end the
// run before anything was changed.
StagedAnswer stageAnswerAs(const AnswerMessage& answer, const std::string& netmailDir,
                           std::string_view requestFileName, std::string_view requestDigest,
                           MessageNumbering& numbering);

// Tries once per run (numbering remembers it) whether the netmail directory
// lets a file take a new name without replacing one (renameat2 with
// RENAME_NOREPLACE, else a hard link), on the staged answer and a probe name
// of the run's own (".keywarden-answer-probe-" + random digits + ".tmp"), so that a file
// system that allows neither is found before any request is deleted: the run
// ends with "publish answers in DIRECTORY".
void checkPublishing(const StagedAnswer& staged, MessageNumbering& numbering);

// Gives a staged answer the name N.msg without ever replacing a file: N is
// its number when it has one and that is free, else nextMessageNumber; while
// N.msg exists it counts as in use and the next number is tried. numbering
// then holds N as in use. Returns "N.msg". A failure ends the run; the
// staged file stays (its request may be gone: a later run publishes it).
ShortText publishStagedAnswer(StagedAnswer& staged, MessageNumbering& numbering);

// Stages an answer that belongs to no request under a temporary name of
// random digits and publishes it; a failure leaves no file of it.
ShortText publishAnswer(const AnswerMessage& answer, const std::string& netmailDir,
                        MessageNumbering& numbering);

// The staged answer that an earlier run left at path (a kept or held back
// one), without a number (the next free one is taken when it is published),
// kept on disk whatever happens.
StagedAnswer leftStagedAnswer(const std::string& path, const std::string& netmailDir);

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
std::optional<StagedNameParts> parseStagedName(std::string_view name);

// The 16 hexadecimal digits of the SHA-256 of a request's file name that
// stand for it in a long staged name.
std::string fileNameHash(std::string_view requestFileName);

// A staged answer, a probe, or a random-named temporary answer of this or an
// earlier version: every name of the robot's own answer files.
bool isRobotsAnswerFile(std::string_view name);

// Gives the staged answer the name N.msg as publishStagedAnswer does, but
// leaves the netmail directory's entries to be flushed by the caller.
ShortText takeMessageName(StagedAnswer& staged, MessageNumbering& numbering);

} // namespace kw
