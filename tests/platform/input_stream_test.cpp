// SPDX-License-Identifier: MIT
#include "platform/input_stream.h"
#include "platform/runtime_failure.h"
#include "support/host_faults.h"
#include "support/scratch_dir.h"
#include "text/text_lines.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using kwtest::ScratchDir;

namespace {

// The lines a text gives, read to its end as the stored message reader
// reads them (at least one line), each line and the end test after it.
std::vector<std::string> linesOfStream(kw::InputStream& stream) {
    std::vector<std::string> lines;
    char line[kw::lineCapacity];
    do {
        // The length returned by readStreamLine sets the size of the string, which is built before
        // the next call overwrites the buffer.
        lines.emplace_back(line, kw::readStreamLine(stream, line));
    } while (!kw::atStreamTextEnd(stream));
    return lines;
}

// Gives the lines that linesOfStream is measured against. The loop has the same shape, with the
// end test after the read, so an empty text gives one line on both sides.
std::vector<std::string> linesOfCursor(const std::string& bytes) {
    std::vector<std::string> lines;
    kw::TextCursor cursor = kw::textCursor(bytes, kw::LineEnds::CarriageReturn);
    do {
        lines.push_back(kw::readTextLine(cursor).str());
    } while (!kw::atTextEnd(cursor));
    return lines;
}

// Random texts of CR, LF, 0x1A and letters, some lines longer than 255.
std::string randomText(std::uint32_t& seed) {
    // A linear congruential step that relies on unsigned wrap-around. The lowest 10 bits are
    // dropped because they repeat after short periods, and the result lies between 0 and n - 1.
    auto draw = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 10) % n;
    };
    std::string text;
    // 0 to 11 pieces, so that an empty text comes up as well.
    const std::uint32_t pieces = draw(12);
    for (std::uint32_t k = 0; k < pieces; ++k) {
        switch (draw(8)) {
        case 0:
            text += '\r';
            break;
        case 1:
            text += '\n';
            break;
        case 2:
            text += "\r\n";
            break;
        case 3:
            // The inner draw keeps 0x1A rare, at about one piece in 24; the other two times in
            // three this case adds nothing.
            if (draw(3) == 0)
                text += '\x1A';
            break;
        case 4:
            // 250 to 261 letters, which puts runs on both sides of the 255 limit.
            text += std::string(250 + draw(12), 'L');
            break;
        default:
            text += std::string(1 + draw(5), static_cast<char>('a' + draw(26)));
            break;
        }
    }
    return text;
}

} // namespace

TEST(InputStream, ReadsLinesAsTheTextCursorWhateverTheBufferSize) {
    ScratchDir dir;
    // The seed is fixed, so a round that fails comes back under the same number on the next run.
    std::uint32_t seed = 7;
    for (int round = 0; round < 300; ++round) {
        const std::string text = randomText(seed);
        const std::vector<std::string> expected = linesOfCursor(text);
        kwtest::writeFile(dir / "text", text);
        // The small sizes make a CR LF pair fall across two fills of the buffer, and 255 and 256
        // lie at the line limit. 65536 takes any of these texts whole: 11 pieces of at most 261
        // bytes make 2871.
        for (const std::size_t size : {1, 2, 3, 4, 7, 255, 256, 65536}) {
            // The stream works in this memory without owning it, so the buffer is declared first
            // and is destroyed after the stream.
            std::string buffer(size, '\0');
            kw::InputStream stream =
                kw::openRegularInputStreamIfPresent(dir / "text", buffer.data(), size);
            ASSERT_EQ(linesOfStream(stream), expected) << "round " << round << ", buffer " << size;
        }
        kw::InputStream inMemory = kw::memoryInputStream(text);
        ASSERT_EQ(linesOfStream(inMemory), expected) << "round " << round;
    }
}

TEST(InputStream, GivesBytesAcrossPiecesAndFewerOnlyAtTheEnd) {
    ScratchDir dir;
    kwtest::writeFile(dir / "f", "0123456789");
    // At 3 bytes the buffer is smaller than either request, so 7 bytes cannot come from a single
    // fill. The second call asks for 8, gets the 3 that are left, and the third gets 0.
    char buffer[3];
    kw::InputStream stream = kw::openRegularInputStreamIfPresent(dir / "f", buffer, sizeof buffer);
    char out[8];
    ASSERT_EQ(kw::readStreamBytes(stream, out, 7), 7u);
    EXPECT_EQ(std::string(out, 7), "0123456");
    ASSERT_EQ(kw::readStreamBytes(stream, out, 8), 3u);
    EXPECT_EQ(std::string(out, 3), "789");
    EXPECT_EQ(kw::readStreamBytes(stream, out, 8), 0u);
    EXPECT_TRUE(kw::atStreamTextEnd(stream));
}

TEST(InputStream, OpeningAndReadingFailuresEndTheRun) {
    ScratchDir dir;
    kwtest::writeFile(dir / "f", "text");
    char buffer[16];
    // Opens the path and reads one line, and returns the number of the failure from either step,
    // or 0 when both went through.
    auto failureNumber = [&](const std::string& path) {
        try {
            kw::InputStream stream =
                kw::openRegularInputStreamIfPresent(path, buffer, sizeof buffer);
            char line[kw::lineCapacity];
            kw::readStreamLine(stream, line);
        } catch (const kw::RuntimeFailure& failure) {
            return failure.number;
        }
        return 0;
    };
    EXPECT_EQ(failureNumber(dir / "no/f"), 0); // absent: a closed stream gives no line
    kwtest::injectFault("read", "f", 0, EIO);
    EXPECT_EQ(failureNumber(dir / "f"), 100);
    // The read fault has not been cleared, but the open comes before any read, so its error is the
    // one that shows.
    kwtest::injectFault("open", "f", 0, EACCES);
    EXPECT_EQ(failureNumber(dir / "f"), 5);
    kwtest::clearFaults();
    // The same path reads without failure once the faults are cleared, so the two numbers above
    // came from the faults and not from the file.
    EXPECT_EQ(failureNumber(dir / "f"), 0);
}

// An entry of a directory others write into is read only when it is a
// regular file; whatever else is there counts as absent, and a FIFO never
// makes the open wait.
TEST(InputStream, AnEntryThatIsNoRegularFileCountsAsAbsent) {
    ScratchDir dir;
    char buffer[16];
    kwtest::writeFile(dir / "file", "bytes");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    kwtest::makeDirectory(dir / "directory");
    // The link's target is relative to its own directory and leads to the regular file above. It
    // still counts as absent, so the link is not followed.
    ASSERT_EQ(::symlink("file", (dir / "link").c_str()), 0);
    struct Case {
        const char* name;
        bool present;
    };
    for (const Case& c : {Case{"file", true}, Case{"missing", false}, Case{"fifo", false},
                          Case{"directory", false}, Case{"link", false}}) {
        kw::InputStream stream = kw::openRegularInputStreamIfPresent(dir / c.name, buffer, 16);
        EXPECT_EQ(stream.present, c.present) << c.name;
    }
    // An error on an entry that is there must not pass for absence: a regular file that cannot be
    // opened throws.
    kwtest::injectFault("open", "file", 0, EACCES);
    EXPECT_THROW(kw::openRegularInputStreamIfPresent(dir / "file", buffer, 16), kw::RuntimeFailure);
    kwtest::clearFaults();
}
