#include "msgstore/answer_writer.h"

#include "msgstore/message_texts.h"
#include "platform/files.h"
#include "platform/runtime_failure.h"
#include "platform/temporary_files.h"
#include "text/text_helpers.h"

namespace kw {

namespace {

constexpr std::string_view lineEnd = "\r\n";

void appendKludgeLine(AnswerMessage& answer, std::string_view prefix, std::string_view value) {
    answer.bytes += '\x01';
    answer.bytes += prefix;
    answer.bytes += value;
    answer.bytes += lineEnd;
}

void writeTemporaryFile(const AnswerMessage& answer, OutputFile& file) {
    writeBytes(file, answer.bytes);
    syncFile(file);
    closeFile(file);
}

// Gives the temporary file its message name; never replaces a file. A name
// another program took meanwhile counts as in use, and the next free number
// is tried.
ShortText takeMessageName(const std::string& temporaryPath, const std::string& netmailDir,
                          MessageNumbering& numbering) {
    for (;;) {
        const std::uint16_t number = nextMessageNumber(numbering, netmailDir);
        const ShortText name = numberText(number) + ".msg";
        const bool published =
            renameNoReplace(temporaryPath, pathInDirectory(netmailDir, name.view()));
        noteTakenNumber(numbering, number);
        if (published)
            return name;
    }
}

} // namespace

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
    answer.bytes += lineEnd;
}

StagedAnswer stageAnswer(const AnswerMessage& answer, const std::string& netmailDir) {
    // A name that begins with "." and ends in ".tmp": no "*.msg" listing of
    // the robot or a tosser ever shows it.
    OutputFile file = createTemporaryFile(netmailDir, temporaryAnswerStem, answerPermissions);
    StagedAnswer staged{file.path, netmailDir};
    try {
        writeTemporaryFile(answer, file);
    } catch (const RuntimeFailure&) {
        discardStagedAnswer(staged);
        throw;
    }
    return staged;
}

ShortText publishStagedAnswer(const StagedAnswer& staged, MessageNumbering& numbering) {
    ShortText name;
    try {
        name = takeMessageName(staged.temporaryPath, staged.netmailDir, numbering);
    } catch (const RuntimeFailure&) {
        discardStagedAnswer(staged);
        throw;
    }
    syncDirectory(staged.netmailDir.empty() ? "." : staged.netmailDir);
    return name;
}

void discardStagedAnswer(const StagedAnswer& staged) {
    removeFileQuietly(staged.temporaryPath);
}

ShortText publishAnswer(const AnswerMessage& answer, const std::string& netmailDir,
                        MessageNumbering& numbering) {
    return publishStagedAnswer(stageAnswer(answer, netmailDir), numbering);
}

void removeStaleAnswerTemporaries(const std::string& netmailDir) {
    removeStaleTemporaries(netmailDir, temporaryAnswerStem);
}

} // namespace kw
