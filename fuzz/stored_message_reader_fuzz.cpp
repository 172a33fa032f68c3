// The stored message reader on any bytes: never more than a runtime error,
// and an answer built on top of what it read reads back as the robot's.

#include "fuzz_check.h"
#include "msgstore/answer_writer.h"
#include "msgstore/message_header.h"
#include "msgstore/message_texts.h"
#include "msgstore/stored_message_reader.h"
#include "platform/runtime_failure.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    kw::CurrentMessage message;
    try {
        kw::decodeStoredMessage(bytes, message);
    } catch (const kw::RuntimeFailure& failure) {
        FUZZ_CHECK(size < kw::headerSize);
        FUZZ_CHECK(failure.number == kw::errorNumber::readShort);
        return 0;
    }
    FUZZ_CHECK(size >= kw::headerSize);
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
