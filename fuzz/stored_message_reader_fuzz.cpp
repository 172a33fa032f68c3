// SPDX-License-Identifier: MIT
// The stored message reader on any bytes: a file shorter than a header is
// no message; a message read from a file in pieces of any size is the one
// read whole; and an answer built on top of what it read reads back as the
// robot's.

#include "fuzz_check.h"
#include "msgstore/answer_message.h"
#include "msgstore/current_message.h"
#include "msgstore/message_header.h"
#include "msgstore/stored_message_reader.h"
#include "platform/runtime_failure.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

bool sameMessage(const kw::CurrentMessage& a, const kw::CurrentMessage& b) {
    return kw::encodeHeader(a.header) == kw::encodeHeader(b.header) && a.fmpt == b.fmpt &&
           a.topt == b.topt && a.intl == b.intl && a.msgId == b.msgId && a.pid == b.pid;
}

// The bytes as a file of this process's own.
std::string storedFile(std::string_view bytes) {
    static const std::string path = "/tmp/keywarden-fuzz-" + std::to_string(::getpid()) + ".msg";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    std::fclose(file);
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    kw::CurrentMessage message;
    const kw::StoredMessageRead read = kw::decodeStoredMessage(bytes, message);
    FUZZ_CHECK(read.isMessage == (size >= kw::headerSize));
    // The same bytes from a file, through a buffer of 1 to 64 bytes.
    char buffer[64];
    const std::size_t capacity = size == 0 ? 1 : 1 + data[size - 1] % sizeof buffer;
    kw::CurrentMessage fromFile;
    const kw::StoredMessageRead readFromFile =
        kw::readStoredMessage(storedFile(bytes), fromFile, buffer, capacity);
    FUZZ_CHECK(readFromFile.isMessage == read.isMessage);
    if (!read.isMessage)
        return 0;
    FUZZ_CHECK(sameMessage(message, fromFile));
    const kw::ShortText sender = kw::senderAddressText(message);
    const kw::ShortText destination = kw::destinationAddressText(message);
    (void)kw::fromUserNameText(message);
    (void)kw::toUserNameText(message);
    (void)kw::subjectText(message);
    (void)kw::dateTimeText(message);

    // The answer to it, as the outcomes build it.
    kw::setAnswerOrigin(message, "2:5020/9.0");
    kw::setFromUserName(message, "Keywarden");
    kw::setAnswerDestination(message, sender);
    kw::setToUserName(message, kw::fromUserNameText(message));
    kw::setSubject(message, "");
    kw::setAttribute(message, kw::answerAttribute);
    kw::setDateTime(message, "22 Dec 26  12:00:00");
    kw::SerialGenerator serials{0};
    kw::AnswerMessage answer = kw::beginAnswer(message, serials);
    kw::appendAnswerLine(answer, "Text");
    kw::CurrentMessage readBack;
    kw::decodeStoredMessage(answer.bytes, readBack);
    // The answer's INTL holds 40 characters: destination, space, origin.
    // For a sender address that fits an address (at most 23 characters),
    // the answer reads back as coming from the robot.
    if (sender.size() <= 23)
        FUZZ_CHECK(kw::senderAddressText(readBack) == kw::ShortText("2:5020/9.0"));
    (void)destination;
    return 0;
}
