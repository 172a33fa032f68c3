#pragma once

#include "msgstore/current_message.h"
#include "msgstore/message_numbering.h"
#include "msgstore/message_serial.h"
#include "platform/temporary_files.h"
#include "text/short_text.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace kw {

// The answer is built in the message record on top of its request: the
// setters first, then beginAnswer.

// Private, Kill/Sent and Local: the attribute of every answer.
constexpr std::uint16_t answerAttribute = 385;

// The answer comes from / goes to this address text ("zone:net/node.point").
// Net, node and point are read by their separators; the INTL text becomes
// "destination origin" without points, a destination without zone taking the
// origin's zone; the header's zone and point fields follow the addresses.
void setAnswerOrigin(CurrentMessage& message, const ShortText& address);
void setAnswerDestination(CurrentMessage& message, const ShortText& address);

// Fill the header field with spaces, then write at most its width - 1
// characters and a zero byte.
void setFromUserName(CurrentMessage& message, const ShortText& text);
void setToUserName(CurrentMessage& message, const ShortText& text);
void setSubject(CurrentMessage& message, const ShortText& text);
void setDateTime(CurrentMessage& message, const ShortText& text);

void setAttribute(CurrentMessage& message, std::uint16_t value);

// An answer being written: every byte it will be published with.
struct AnswerMessage {
    std::string bytes;
};

// The 190 header bytes of message as it stands, then the lines INTL, MSGID
// (the sender address text and the generator's next serial), FMPT and TOPT,
// each ended by CR LF. Call after the answer setters.
AnswerMessage beginAnswer(const CurrentMessage& message, SerialGenerator& serials);

// Appends line and CR LF.
void appendAnswerLine(AnswerMessage& answer, std::string_view line);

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

// Finds the answer's number (answerNumber for the request), then writes the
// answer complete to its staged name. A failure ends the run (RuntimeFailure)
// and leaves no file of the answer behind, where the host allows its removal:
// a full number space or a netmail directory that cannot be written end the
// run before anything was changed.
StagedAnswer stageAnswerAs(const AnswerMessage& answer, const std::string& netmailDir,
                           std::string_view requestFileName, MessageNumbering& numbering);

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

// What an interrupted run left in the netmail directory.
struct LeftAnswers {
    std::vector<ShortText> published; // their requests gone: published now
    // Their requests gone, not published (publishNow false): the staged paths.
    std::vector<std::string> heldBack;
    // Their requests still there with the same bytes: request file name ->
    // staged path. Each stays until its request is judged again.
    std::map<std::string, std::string> kept;
};

// Settles what an interrupted run left in the netmail directory, by a run
// that holds its lock, before its scan (numbering started from listing, the
// scan's, which also finds the request of a long staged name). A complete
// staged answer whose request is still there with the same bytes is kept;
// one whose request is gone, or whose request's name now holds other bytes,
// is published when publishNow, else held back; every other temporary answer
// file of the robot (incomplete, or no staged answer) is removed (others'
// files are left alone). An entry of the robot's names that is no regular
// file, or a staged name no request gives (".."), stays, its path added to
// leftAlone. A directory that cannot be listed shows nothing; any other
// failure ends the run.
LeftAnswers settleStagedAnswers(const std::string& netmailDir, const MessageListing& listing,
                                MessageNumbering& numbering, std::vector<std::string>& leftAlone,
                                bool publishNow = true);

// The staged answer that an earlier run left at path (a kept or held back
// one), without a number (the next free one is taken when it is published),
// kept on disk whatever happens.
StagedAnswer leftStagedAnswer(const std::string& path, const std::string& netmailDir);

} // namespace kw
