// SPDX-License-Identifier: MIT
#include "platform/console.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <pty.h>
#include <string>
#include <unistd.h>

namespace {

// Checks what a console sends to a descriptor: on a pipe the bytes as they are, on a terminal
// UTF-8 when the locale uses it. throughConsole writes first and reads afterwards in the same
// thread, so the text has to fit into the kernel's buffer. readAvailable then makes a single read
// of at most 256 bytes and turns end of input or an error into an empty string.
std::string readAvailable(int fd) {
    char buffer[256];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

// Writes text through a console on descriptor out and returns what arrived at in.
std::string throughConsole(int out, int in, const std::string& text) {
    kw::Console console{out};
    kw::writeConsole(console, text);
    return readAvailable(in);
}

} // namespace

TEST(Console, Utf8TextReplacesOnlyTheTwoOwnCharacters) {
    // 0xFE becomes E2 96 A0 and each 0xC4 becomes E2 94 80, while 0xFF and 0x80 pass through
    // although neither is valid UTF-8 by itself.
    EXPECT_EQ(kw::utf8ConsoleText("\xFE \xC4\xC4 x\xFF\x80"),
              "\xE2\x96\xA0 \xE2\x94\x80\xE2\x94\x80 x\xFF\x80");
    EXPECT_EQ(kw::utf8ConsoleText(""), "");
}

TEST(Console, APipeGetsTheBytesWhateverTheLocale) {
    ::setenv("LC_ALL", "C.UTF-8", 1);
    // ends[0] is the reading end and ends[1] the writing end, so the console gets ends[1].
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    EXPECT_EQ(kw::consoleCharsetOf(ends[1]), kw::ConsoleCharset::Bytes);
    EXPECT_EQ(throughConsole(ends[1], ends[0], " \xFE Reading\xC4"), " \xFE Reading\xC4");
    ::close(ends[0]);
    ::close(ends[1]);
    ::unsetenv("LC_ALL");
}

TEST(Console, ATerminalGetsUtf8OnlyWhenTheLocaleUsesIt) {
    struct Case {
        const char* locale;
        std::string expected;
    };
    const Case cases[] = {
        {"C.UTF-8", " \xE2\x96\xA0 Reading\xE2\x94\x80"},
        {"C", " \xFE Reading\xC4"},
    };
    for (const Case& c : cases) {
        ::setenv("LC_ALL", c.locale, 1);
        int master = -1;
        int slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(throughConsole(slave, master, " \xFE Reading\xC4"), c.expected) << c.locale;
        // Asking for the code set leaves the program's own locale alone.
        EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C") << c.locale;
        ::close(master);
        ::close(slave);
    }
    ::unsetenv("LC_ALL");
}
