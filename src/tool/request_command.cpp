// SPDX-License-Identifier: MIT
#include "tool/request_command.h"

#include "msgstore/answer_staging.h"
#include "msgstore/current_message.h"
#include "msgstore/message_header.h"
#include "msgstore/message_numbering.h"
#include "msgstore/message_serial.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/host_checks.h"
#include "platform/run_lock.h"
#include "report/report.h"
#include "tool/address_text.h"

#include <optional>

namespace kw {

namespace {

// Private, as a tosser stores netmail it received: a tosser's scan leaves it
// alone. With Local (a message written on this system) the scan exports it,
// which a link's request in its own netmail directory needs.
constexpr std::uint16_t tossedAttribute = 0x0001;
constexpr std::uint16_t localAttribute = 0x0100;
// Header text fields keep their last byte for the zero.
constexpr std::size_t nameRoom = nameFieldRoom;
constexpr std::size_t subjectRoom = subjectFieldRoom;

std::optional<ShortText> addressOrComplain(ToolOutput& output, std::string_view option,
                                           const std::string& typed) {
    const auto address = canonicalAddress(typed);
    if (!address)
        complain(output, "request: " + std::string(option) + " '" + typed +
                             "' is not an address like 2:5020/9 or 2:5020/9.1");
    return address;
}

bool fitsOrComplain(ToolOutput& output, std::string_view what, const std::string& text,
                    std::size_t room) {
    if (text.size() <= room)
        return true;
    complain(output, "request: " + std::string(what) + " is longer than " + std::to_string(room) +
                         " characters; a stored message cannot hold it");
    return false;
}

} // namespace

int writeRequest(ToolOutput& output, const RequestOptions& options) {
    const auto from = addressOrComplain(output, "--from", options.from);
    const auto to = addressOrComplain(output, "--to", options.to);
    if (!from || !to)
        return toolExit::usageError;
    std::string subject = options.subject;
    if (subject == "-") {
        const auto line = readSecretLine("Subject: ");
        if (!line) {
            complain(output, "request: no subject on standard input");
            return toolExit::usageError;
        }
        subject = *line;
    }
    if (!fitsOrComplain(output, "the subject", subject, subjectRoom) ||
        !fitsOrComplain(output, "--from-name", options.fromName, nameRoom) ||
        !fitsOrComplain(output, "--to-name", options.toName, nameRoom))
        return toolExit::usageError;
    if (!fileStatus(options.netmailDir).directory) {
        complain(output, "request: " + options.netmailDir + " is no directory");
        return toolExit::failed;
    }

    try {
        // The robot removes temporary files it finds in the netmail directory
        // while it holds the directory's lock: the message is written under
        // that lock, so no run works there meanwhile.
        FileDescriptor netmailLock;
        if (!lockDirectory(options.netmailDir, netmailLock)) {
            complain(output, "request: a run of the robot or the tosser is working in " +
                                 options.netmailDir + "; try again when it has ended");
            return anotherRunExitCode;
        }
        CurrentMessage message;
        setAnswerOrigin(message, *from);
        setFromUserName(message, ShortText(options.fromName));
        setAnswerDestination(message, *to);
        setToUserName(message, ShortText(options.toName));
        setSubject(message, ShortText(subject));
        setAttribute(message, options.local ? tossedAttribute | localAttribute : tossedAttribute);
        Clock clock;
        const ClockReading now = readClock(clock);
        setDateTime(message, messageDateText(now) + "  " + messageTimeText(now));
        SerialGenerator serials = seedSerialGenerator(now);
        AnswerMessage request = beginAnswer(message, serials);
        appendAnswerLine(request, "Written by keywarden-tool request.");
        MessageNumbering numbering;
        const ShortText name = publishAnswer(request, options.netmailDir, numbering);
        say(output, pathInDirectory(options.netmailDir, name.view()));
    } catch (const RuntimeFailure& failure) {
        complain(output, "request: " + failureText(failure));
        return toolExit::failed;
    }
    return toolExit::ok;
}

} // namespace kw
