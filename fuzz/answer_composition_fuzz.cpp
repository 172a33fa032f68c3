// SPDX-License-Identifier: MIT
// Answer composition from any configuration, template, request and clock,
// through a scratch robot directory. Properties of the staged answer: no
// "*.msg" listing shows it; its header's name, subject and date fields end
// with a zero byte within their width, and the names and subject are the
// configured and the sender's, cut to the width; the attribute is the
// answer's; the text begins with the INTL line and ends with the
// template's lines (in order, each with CR LF), the tearline and the origin
// line naming the robot address chosen for the sender; and publishing
// gives it a free N.msg with the same bytes and leaves nothing else.
//
// Input: 14 bytes of a clock reading, 4 of the serial state, then the
// configuration, a zero byte, the template, a zero byte, the request's
// stored message (padded to a header).

#include "config/config_file.h"
#include "fuzz_check.h"
#include "fuzz_scratch.h"
#include "msgstore/answer_staging.h"
#include "msgstore/current_message.h"
#include "msgstore/message_header.h"
#include "msgstore/stored_message_reader.h"
#include "platform/directory.h"
#include "replies/answer.h"
#include "replies/request.h"
#include "report/report.h"
#include "text/text_lines.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

std::uint16_t word(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

// A text field as the setters write it: at most width - 1 characters, a
// zero byte, spaces.
std::string fieldOf(std::string_view text, std::size_t width) {
    std::string field(text.substr(0, std::min(text.size(), width - 1)));
    field += '\0';
    field.resize(width, ' ');
    return field;
}

std::string_view bytesOf(const unsigned char* field, std::size_t width) {
    return std::string_view(reinterpret_cast<const char*>(field), width);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 18)
        return 0;
    kw::ClockReading reading;
    reading.year = word(data);
    reading.month = word(data + 2);
    reading.day = word(data + 4);
    reading.hour = word(data + 6);
    reading.minute = word(data + 8);
    reading.second = word(data + 10);
    reading.hundredths = word(data + 12);
    kw::SerialGenerator serials{
        static_cast<std::uint32_t>(data[14] | data[15] << 8 | data[16] << 16 | data[17] << 24)};
    const auto parts =
        fuzz::pieces(std::string_view(reinterpret_cast<const char*>(data + 18), size - 18), 3);

    const std::string robotDir = fuzz::freshDirectory("answer");
    const std::string netmailDir = robotDir + "/netmail/";
    std::filesystem::create_directory(netmailDir);
    fuzz::writeFile(robotDir + "/answer.txt", parts[1]);

    kw::Configuration configuration;
    kw::applyConfigText(parts[0], configuration.settings, configuration.robotAkas);
    configuration.settings.netmailDir = netmailDir;
    configuration.programDirectory = robotDir + "/";
    if (configuration.robotAkas.entries.empty())
        configuration.robotAkas.entries.push_back({"2", "2:5020/9.0"});
    const kw::Settings& settings = configuration.settings;

    std::string stored(parts[2]);
    if (stored.size() < kw::headerSize)
        stored.resize(kw::headerSize, '\0');
    kw::CurrentMessage message;
    kw::decodeStoredMessage(stored, message);
    kw::Request request;
    request.senderAddress = kw::senderAddressText(message);
    request.senderName = kw::fromUserNameText(message);
    request.requestSubject = kw::subjectText(message);

    kw::Report report;
    report.clock.testReading = reading;
    kw::MessageNumbering numbering;
    const std::string requestFileName = "5.msg";
    kw::HeldAnswers held;
    const std::string requestDigest = kw::storedMessageDigest(std::string_view(stored));
    kw::RequestHandling handling{report,          configuration, request,
                                 requestFileName, requestDigest, message,
                                 numbering,       serials,       held};
    const kw::ShortText templateFile("answer.txt");
    const kw::AnswerTemplate answerTemplate{settings.helpAnswerSubject, templateFile,
                                            "HELP_ANSWER"};
    kw::StagedAnswer staged = kw::composeAnswer(handling, answerTemplate);
    FUZZ_CHECK(kw::listMessageFiles(netmailDir).count == 0);
    const std::string bytes = fuzz::readFile(staged.file.path());

    // The header.
    FUZZ_CHECK(bytes.size() >= kw::headerSize);
    const kw::MessageHeader header =
        kw::decodeHeader(reinterpret_cast<const unsigned char*>(bytes.data()));
    FUZZ_CHECK(bytesOf(header.fromUserName, 36) == fieldOf(settings.answerName.view(), 36));
    FUZZ_CHECK(bytesOf(header.toUserName, 36) == fieldOf(request.senderName.view(), 36));
    FUZZ_CHECK(bytesOf(header.subject, 72) == fieldOf(answerTemplate.subject.view(), 72));
    FUZZ_CHECK(std::memchr(header.dateTime, 0, sizeof header.dateTime) != nullptr);
    FUZZ_CHECK(header.attribute == kw::answerAttribute);

    // The text: kludges, template, tearline, origin line.
    const std::string_view text = std::string_view(bytes).substr(kw::headerSize);
    FUZZ_CHECK(text.starts_with("\x01INTL "));
    const kw::ShortText aka = kw::chooseAnswerAka(configuration.robotAkas, request.senderAddress);
    const kw::ShortText originLine = " * Origin: " + settings.originText + " (" + aka + ")";
    std::string ending;
    kw::TextCursor cursor = kw::textCursor(parts[1], kw::LineEnds::AnyLineEnd);
    while (!kw::atTextEnd(cursor))
        ending += kw::readTextLine(cursor).str() + "\r\n";
    ending += "--- KWD v1.7/DOS\r\n" + originLine.str() + "\r\n";
    FUZZ_CHECK(text.ends_with(ending));
    // The four kludge lines come before it and nothing else.
    std::size_t kludges = 0;
    std::string_view front = text.substr(0, text.size() - ending.size());
    while (!front.empty()) {
        FUZZ_CHECK(front.front() == '\x01');
        const std::size_t end = front.find("\r\n");
        FUZZ_CHECK(end != std::string_view::npos);
        front.remove_prefix(end + 2);
        ++kludges;
    }
    FUZZ_CHECK(kludges == 4);

    // Published under a free number, the same bytes, nothing left behind.
    const kw::ShortText name = kw::publishStagedAnswer(staged, numbering);
    FUZZ_CHECK(fuzz::readFile(netmailDir + name.str()) == bytes);
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(netmailDir)) {
        FUZZ_CHECK(entry.path().filename() == name.str());
        ++entries;
    }
    FUZZ_CHECK(entries == 1);
    return 0;
}
