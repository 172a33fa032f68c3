#pragma once

#include "msgstore/answer_setters.h" // the setters run before beginAnswer
#include "msgstore/current_message.h"
#include "msgstore/message_numbering.h"
#include "msgstore/message_serial.h"
#include "text/short_text.h"

#include <string>
#include <string_view>
#include <sys/types.h>

namespace kw {

// An answer being written: every byte it will be published with.
struct AnswerMessage {
    std::string bytes;
};

// Answers are readable by a tosser running as another user (the umask
// applies); they are never writable by others.
constexpr mode_t answerPermissions = 0666;

// The 190 header bytes of message as it stands, then the lines INTL, MSGID
// (the sender address text and the generator's next serial), FMPT and TOPT,
// each ended by CR LF. Call after the answer setters.
AnswerMessage beginAnswer(const CurrentMessage& message, SerialGenerator& serials);

// Appends line and CR LF.
void appendAnswerLine(AnswerMessage& answer, std::string_view line);

// An answer written complete and flushed to disk under a temporary name in
// the netmail directory that no "*.msg" listing shows, not yet published.
struct StagedAnswer {
    std::string temporaryPath;
    std::string netmailDir;
};

// Writes the answer to its temporary file. A failure ends the run
// (RuntimeFailure) and leaves no file of the answer behind, where the host
// allows its removal.
StagedAnswer stageAnswer(const AnswerMessage& answer, const std::string& netmailDir);

// Gives a staged answer the name N.msg without ever replacing a file: N is
// nextMessageNumber, and while N.msg exists it counts as in use and the
// next number is tried. numbering then holds N as in use. Returns "N.msg".
// A failure ends the run and removes the temporary file where it can.
ShortText publishStagedAnswer(const StagedAnswer& staged, MessageNumbering& numbering);

// Removes a staged answer that is not to be published.
void discardStagedAnswer(const StagedAnswer& staged);

// Stages and publishes in one go.
ShortText publishAnswer(const AnswerMessage& answer, const std::string& netmailDir,
                        MessageNumbering& numbering);

// Deletes the temporary answer files that killed runs left in netmailDir.
// Only a run that holds the run lock may call it.
void removeStaleAnswerTemporaries(const std::string& netmailDir);

} // namespace kw
