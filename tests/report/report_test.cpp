// SPDX-License-Identifier: MIT
#include "platform/runtime_failure.h"
#include "report/report.h"
#include "support/command_run.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using kw::ClockReading;

namespace {

// Builds a fixed clock reading from plain ints. The casts narrow without a range check, so callers
// must pass values that fit 16 bits. Assigned to `report.clock.testReading`, the result makes the
// stamps in log lines predictable.
ClockReading at(int year, int month, int day, int hour, int minute, int second, int hundredths) {
    ClockReading reading;
    reading.year = static_cast<std::uint16_t>(year);
    reading.month = static_cast<std::uint16_t>(month);
    reading.day = static_cast<std::uint16_t>(day);
    reading.hour = static_cast<std::uint16_t>(hour);
    reading.minute = static_cast<std::uint16_t>(minute);
    reading.second = static_cast<std::uint16_t>(second);
    reading.hundredths = static_cast<std::uint16_t>(hundredths);
    return reading;
}

} // namespace

TEST(DateTexts, LogAndMessageFormsOfFixedReadings) {
    struct Case {
        ClockReading reading;
        std::string logDate, logTime, messageDate, messageTime;
    };
    // The first case has single digits in day, hour, minute, second and hundredths, so it shows
    // the zero padding: 7 hundredths must give "03.07", not "03.7". The message forms differ from
    // the log forms by dropping the century (1999 becomes "99") and the hundredths.
    const Case cases[] = {
        {at(1999, 1, 5, 9, 4, 3, 7), "05 Jan 1999", "09:04:03.07", "05 Jan 99", "09:04:03"},
        {at(2005, 12, 31, 23, 59, 59, 99), "31 Dec 2005", "23:59:59.99", "31 Dec 05", "23:59:59"},
        {at(2026, 6, 10, 0, 0, 0, 0), "10 Jun 2026", "00:00:00.00", "10 Jun 26", "00:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kw::logDateText(c.reading).str(), c.logDate);
        EXPECT_EQ(kw::logTimeText(c.reading).str(), c.logTime);
        EXPECT_EQ(kw::messageDateText(c.reading).str(), c.messageDate);
        EXPECT_EQ(kw::messageTimeText(c.reading).str(), c.messageTime);
    }
}

TEST(DateTexts, EveryMonthHasItsAbbreviation) {
    const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int month = 1; month <= 12; ++month)
        EXPECT_EQ(kw::monthAbbrev(at(2000, month, 1, 0, 0, 0, 0)).str(), names[month - 1]);
    // Two is a minimum width, not a limit: 7 is padded to "07", while 100 keeps its three digits.
    EXPECT_EQ(kw::twoDigits(7).str(), "07");
    EXPECT_EQ(kw::twoDigits(100).str(), "100");
}

TEST(ReportTexts, AMessageTextShowsEveryControlByteAsAQuestionMark) {
    struct Case {
        std::string text;
        std::string shown;
    };
    // The text with a NUL is built with an explicit length, because a plain literal would end at
    // the NUL. The pair 0x1F and 0x20 marks the boundary: the first is replaced, the second is
    // kept.
    const std::vector<Case> cases = {
        {"PLAIN, text", "PLAIN, text"},
        {std::string("a\0b", 3), "a?b"},
        {"\x1b[2Jcls\r\nnext\t", "?[2Jcls??next?"},
        {"\x1f \x20", "? \x20"},
        {"\xfe\xc4\x7f", "\xfe\xc4\x7f"}, // high bytes and DEL are left as they are
    };
    for (const Case& c : cases)
        EXPECT_EQ(kw::shownText(kw::ShortText(c.text)), c.shown) << c.text;
}

TEST(ReportTexts, AnAddressShowsEveryByteOutsidePrintableAsciiAsAQuestionMark) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"2:5020/1.0", "2:5020/1.0"},
        {"2:5020/1\x9b"
         "2J.0",
         "2:5020/1?2J.0"},
        {"\x1b[2J:\x7f\x80\xff/1.0", "?[2J:??"
                                     "?/1.0"},
        {"~ !", "~ !"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kw::shownAddress(kw::ShortText(c.text)), c.shown) << c.text;
}

TEST(Log, NewLogGetsBannerSeparatorAndStampedLinesCutAt255) {
    kwtest::ScratchDir dir;
    kw::Report report;
    report.clock.testReading = at(1999, 1, 5, 9, 4, 3, 7);
    const std::string path = dir / "robot.log";
    kw::openLog(report, path);
    // The stamp takes 24 characters and this text 241, 265 in all. The cut at 255 therefore leaves
    // the leading space and 230 of the 240 letters.
    kw::logLine(report, " " + std::string(240, 'e'));
    kw::closeLog(report);

    const auto lines = kwtest::crlfLines(kwtest::readFile(path));
    const std::string stamp = "05 Jan 1999 09:04:03.07 ";
    // Opening a new log gives five lines (three of banner, the rule and "Log Open"); the long line
    // and "Log Close" make seven.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], std::string(17, ' ') + kwtest::repeat(kwtest::rule, 12) + "[ LOG FILE]" +
                            kwtest::repeat(kwtest::rule, 13));
    EXPECT_EQ(lines[1], std::string(17, ' ') + "Keywarden V 1.7/DOS");
    // The expected value borrows the line's own 20th character, so this checks only the 19 leading
    // spaces. The next check makes sure that the indent ends there.
    EXPECT_EQ(lines[2].substr(0, 20), std::string(19, ' ') + lines[2][19]);
    EXPECT_NE(lines[2][19], ' ');
    EXPECT_EQ(lines[3], kwtest::repeat(kwtest::rule, 80));
    // Two spaces follow the time: one ends the stamp, the other begins the logged text.
    EXPECT_EQ(lines[4], stamp + " " + kwtest::block + " Log Open");
    EXPECT_EQ(lines[5], (stamp + " " + std::string(240, 'e')).substr(0, 255));
    EXPECT_EQ(lines[6], stamp + " " + kwtest::block + " Log Close");
}

TEST(Log, AUtf8LogCutsItsLinesBeforeTheCharactersGrow) {
    kwtest::ScratchDir dir;
    kw::Report report;
    report.clock.testReading = at(1999, 1, 5, 9, 4, 3, 7);
    const std::string path = dir / "robot.log";
    kw::openLog(report, path, true);
    // 231 characters of text fill the line; 0xFE counts as one of them.
    kw::logLine(report, std::string(230, 'e') + "\xFE\xFE");
    kw::closeLog(report);
    const auto lines = kwtest::crlfLines(kwtest::readFile(path));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[3], kwtest::repeat(kwtest::utf8Rule, 80));
    // With the 24 characters of the stamp the line would be 256 long, so the second 0xFE is cut.
    // The first is the 255th character and only then becomes a multi-byte block; a cut made after
    // the conversion would count its bytes and split it.
    EXPECT_EQ(lines[5], "05 Jan 1999 09:04:03.07 " + std::string(230, 'e') + kwtest::utf8Block);
}

TEST(Log, ExistingLogGetsNoBannerAndIsAppendedBehindItsText) {
    kwtest::ScratchDir dir;
    const std::string path = dir / "robot.log";
    // The old log ends with the DOS end-of-file byte 0x1A. The rule must later stand alone on the
    // line after "old line", so that byte may not remain in front of it.
    kwtest::writeFile(path, "old line\r\n\x1A");
    kw::Report report;
    report.clock.testReading = at(2026, 12, 22, 14, 0, 0, 0);
    kw::openLog(report, path);
    kw::closeLog(report);
    const auto lines = kwtest::crlfLines(kwtest::readFile(path));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "old line");
    EXPECT_EQ(lines[1], kwtest::repeat(kwtest::rule, 80));
    EXPECT_EQ(lines[2], "22 Dec 2026 14:00:00.00  " + kwtest::block + " Log Open");
}

TEST(Log, EmptyLogPathWritesToStandardOutputWithCrLf) {
    kwtest::ScratchDir dir;
    const std::string capture = dir / "stdout";
    kwtest::writeFile(capture, "");
    // Keeps the real standard output so that it can be put back before the checks run; otherwise
    // their failure messages would land in the capture file.
    const int saved = ::dup(STDOUT_FILENO);
    const int fd = ::open(capture.c_str(), O_WRONLY);
    ::dup2(fd, STDOUT_FILENO);
    kw::Report report;
    report.clock.testReading = at(2026, 12, 22, 14, 0, 0, 0);
    kw::openLog(report, "");
    kw::closeLog(report);
    ::dup2(saved, STDOUT_FILENO);
    ::close(fd);
    ::close(saved);
    const auto lines = kwtest::crlfLines(kwtest::readFile(capture));
    // The capture file is empty, yet no banner is expected: only the rule, "Log Open" and "Log
    // Close".
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], kwtest::repeat(kwtest::rule, 80));
    EXPECT_EQ(lines[2], "22 Dec 2026 14:00:00.00  " + kwtest::block + " Log Close");
}

namespace {

// A console or log whose every write arrives at the other end as one packet.
struct PacketPeer {
    int ends[2] = {-1, -1};
    // A sequenced-packet socket keeps the boundaries between writes. A stream socket could merge
    // two writes into one read and hide how the output was split.
    PacketPeer() { EXPECT_EQ(0, ::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends)); }
    ~PacketPeer() {
        ::close(ends[0]);
        ::close(ends[1]);
    }
    int writeEnd() const { return ends[0]; }
    // The writes made so far, one text each.
    std::vector<std::string> writes() const {
        // Reading drains the socket, so a second call returns only what was written since the
        // first.
        std::vector<std::string> packets;
        char buffer[4096];
        for (;;) {
            // Without MSG_DONTWAIT the loop would block once the queue is empty, because the write
            // end is still open. With it, the empty queue gives a negative result and ends the
            // loop.
            const ssize_t got = ::recv(ends[1], buffer, sizeof buffer, MSG_DONTWAIT);
            if (got < 0)
                break;
            packets.emplace_back(buffer, static_cast<std::size_t>(got));
        }
        return packets;
    }
};

} // namespace

TEST(ConsoleAndLog, EveryLineIsOneWrite) {
    PacketPeer console;
    PacketPeer log;
    kw::Report report;
    report.clock.testReading = at(2026, 12, 22, 14, 0, 0, 0);
    report.console.descriptor = console.writeEnd();
    // The log gets a duplicate descriptor because the peer closes its own end in its destructor.
    report.log.file.descriptor = kw::FileDescriptor(::dup(log.writeEnd()));
    report.log.file.path = "log";

    kw::appendToConsoleLine(report, " piece one,");
    // An empty piece adds nothing and leaves the pending line open.
    kw::appendToConsoleLine(report, "");
    kw::appendToConsoleLine(report, " piece two,");
    EXPECT_TRUE(report.console.lineOpen);
    EXPECT_TRUE(console.writes().empty());
    kw::consoleLine(report, " end");
    EXPECT_FALSE(report.console.lineOpen);
    // One event reaches both outputs: the console gets it indented, without a stamp and ending in
    // LF, the log gets it stamped and ending in CR LF.
    kw::reportEvent(report, "+ Created answer message(2.msg)");
    kw::consoleLine(report, "");
    EXPECT_EQ(console.writes(),
              (std::vector<std::string>{" piece one, piece two, end\n",
                                        "  + Created answer message(2.msg)\n", "\n"}));
    kw::logLine(report, " " + kwtest::block + " Log Open");
    EXPECT_EQ(log.writes(), (std::vector<std::string>{
                                "22 Dec 2026 14:00:00.00  + Created answer message(2.msg)\r\n",
                                "22 Dec 2026 14:00:00.00  " + kwtest::block + " Log Open\r\n"}));
}

TEST(ConsoleAndLog, APendingPieceGoesOutWithTheNextConsoleWrite) {
    PacketPeer console;
    kw::Report report;
    report.console.descriptor = console.writeEnd();
    kw::appendToConsoleLine(report, " " + kwtest::block + " Loading Passwords...");
    // What the program entry writes before a runtime error line.
    kw::writeConsole(report.console, "\n");
    kw::writeConsole(report.console, "Runtime error 2 at open x.\n");
    // The pending piece and the bare newline arrive as one packet, so the error text starts on a
    // line of its own.
    EXPECT_EQ(console.writes(),
              (std::vector<std::string>{" " + kwtest::block + " Loading Passwords...\n",
                                        "Runtime error 2 at open x.\n"}));
}

TEST(ConsoleAndLog, AFailedConsoleLineEndsTheRunWith101) {
    kw::Report report;
    // /dev/full opens normally but fails every write with ENOSPC.
    report.console.descriptor = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(report.console.descriptor, 0);
    // This stands outside the try block because a piece is only held back here; the failing write
    // comes with `consoleLine`.
    kw::appendToConsoleLine(report, "piece");
    try {
        kw::consoleLine(report, "end");
        ADD_FAILURE() << "no failure";
    } catch (const kw::RuntimeFailure& failure) {
        EXPECT_EQ(101, failure.number);
    }
    ::close(report.console.descriptor);
}
