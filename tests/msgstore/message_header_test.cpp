// SPDX-License-Identifier: MIT
#include "message_fixtures.h"
#include "msgstore/message_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace kwtest;

// Checks that kw::decodeHeader and kw::encodeHeader convert between the stored bytes of a message
// header and its struct at the same offsets and in the same byte order. distinctHeader builds the
// stored form with the test support's own writers, and asBytes lends it to the decoder, so the
// string must outlive the pointer. One test holds the decoder against known values and one sends
// its result back through the encoder. The last one looks at single encoded bytes, so that an
// error shared by both directions cannot cancel out.
const unsigned char* asBytes(const std::string& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

// Every 16-bit field gets a value whose two bytes differ, so a swapped byte
// order or a shifted offset shows.
std::string distinctHeader() {
    std::string bytes = zeroHeader();
    putText(bytes, at::fromUserName, "From");
    putText(bytes, at::toUserName, "To");
    putText(bytes, at::subject, "Subject");
    putText(bytes, at::dateTime, "Date");
    putWord(bytes, at::timesRead, 0x0102);
    putWord(bytes, at::destNode, 0x0304);
    putWord(bytes, at::origNode, 0x0506);
    putWord(bytes, at::cost, 0x0708);
    putWord(bytes, at::origNet, 0x090A);
    putWord(bytes, at::destNet, 0x0B0C);
    putWord(bytes, at::destZone, 0x0D0E);
    putWord(bytes, at::origZone, 0x0F10);
    putWord(bytes, at::destPoint, 0x1112);
    putWord(bytes, at::origPoint, 0x1314);
    putWord(bytes, at::replyTo, 0x1516);
    putWord(bytes, at::attribute, 0x1718);
    // Above 0x7FFF, so a field read as signed would give -2 and differ from 65534.
    putWord(bytes, at::nextReply, 0xFFFE);
    return bytes;
}

TEST(MessageHeader, DecodesEveryFieldAtItsOffsetLeastSignificantByteFirst) {
    const std::string bytes = distinctHeader();
    const kw::MessageHeader header = kw::decodeHeader(asBytes(bytes));
    // Compares the whole field width, where a string comparison would stop at the first zero byte.
    EXPECT_EQ(0, std::memcmp(header.fromUserName, bytes.data() + at::fromUserName, 36));
    EXPECT_EQ(0, std::memcmp(header.toUserName, bytes.data() + at::toUserName, 36));
    EXPECT_EQ(0, std::memcmp(header.subject, bytes.data() + at::subject, 72));
    EXPECT_EQ(0, std::memcmp(header.dateTime, bytes.data() + at::dateTime, 20));
    EXPECT_EQ(0x0102, header.timesRead);
    EXPECT_EQ(0x0304, header.destNode);
    EXPECT_EQ(0x0506, header.origNode);
    EXPECT_EQ(0x0708, header.cost);
    EXPECT_EQ(0x090A, header.origNet);
    EXPECT_EQ(0x0B0C, header.destNet);
    EXPECT_EQ(0x0D0E, header.destZone);
    EXPECT_EQ(0x0F10, header.origZone);
    EXPECT_EQ(0x1112, header.destPoint);
    EXPECT_EQ(0x1314, header.origPoint);
    EXPECT_EQ(0x1516, header.replyTo);
    EXPECT_EQ(0x1718, header.attribute);
    EXPECT_EQ(0xFFFE, header.nextReply);
}

TEST(MessageHeader, EncodesTheBytesItDecodes) {
    std::string bytes = distinctHeader();
    // Bytes behind a text field's zero byte are kept too.
    bytes[at::subject + 60] = 'x';
    const auto encoded = kw::encodeHeader(kw::decodeHeader(asBytes(bytes)));
    // The explicit size keeps zero bytes in the string and makes a wrong length fail too.
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(encoded.data()), encoded.size()));
}

TEST(MessageHeader, EncodesNumbersLowByteFirst) {
    kw::MessageHeader header;
    // 385 is 0x0181 and 5020 is 0x139C, so the low bytes 0x81 and 0x9C must come first.
    header.attribute = 385;
    header.destNet = 5020;
    const auto encoded = kw::encodeHeader(header);
    EXPECT_EQ(0x81, encoded[at::attribute]);
    EXPECT_EQ(0x01, encoded[at::attribute + 1]);
    EXPECT_EQ(0x9C, encoded[at::destNet]);
    EXPECT_EQ(0x13, encoded[at::destNet + 1]);
}

} // namespace
