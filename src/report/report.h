// SPDX-License-Identifier: MIT
#pragma once

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "text/short_text.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace kw {

// The log file of a run (standard output when the LOG setting is empty:
// file.standardOutput tells, until closeLog).
struct Log {
    OutputFile file;
    bool utf8 = false; // a log file gets "■" and "─" as UTF-8, not as 0xFE, 0xC4
};

// Where a run reports: console, log and the clock that stamps log lines.
struct Report {
    Console console;
    Log log;
    Clock clock;
    // The entries reported as left alone so far (their paths): each once.
    std::set<std::string> leftAlone = {};
};

// A piece of a console line; it is held until consoleLine ends the line,
// which writes the whole line at once.
void appendToConsoleLine(Report& report, std::string_view text);
void consoleLine(Report& report, std::string_view text);
// A console line that a quiet console shows too: why the run fails.
void consoleFailureLine(Report& report, std::string_view text);

// Opens the log named by logPath (empty: standard output): writes the banner
// when the file is new, then the run separator and " ■ Log Open". With utf8,
// a log file gets the system's own characters in UTF-8; a log on standard
// output follows the console's rule.
void openLog(Report& report, const ShortText& logPath, bool utf8 = false);
// Appends "date time text", cut to 255 characters, with CR LF.
void logLine(Report& report, std::string_view text);
void closeLog(Report& report);

// The line that ends a failed run, " ■ Runtime error N at LOCATION.", into
// a log file that is open, so the log never ends on a change it claimed
// without the failure that followed. A log on standard output already shows
// the console's line; a failure of this write is ignored.
void logRunFailure(Report& report, std::string_view runtimeErrorLine);

// A per-message event: the log gets " " + text, the console "  " + text.
void reportEvent(Report& report, std::string_view text);
// The same with the console line first.
void reportEventConsoleFirst(Report& report, std::string_view text);

// " ■ Left alone: NAME" (log, then console) for the entry at path, which
// carries one of the robot's own names but is nothing the robot can use (a
// FIFO, a directory, a link): the run goes on without it. Once per entry per
// run; NAME is the entry's file name.
void reportLeftAlone(Report& report, const std::string& path);

// The version the robot's own texts carry: the banner ("Keywarden V 1.7/DOS")
// and an answer's tearline ("--- KWD v1.7/DOS"). The package version (the
// project's, shown by --version) is another.
constexpr std::string_view robotTextVersion = "1.7/DOS";
// "Keywarden V " and the text version.
std::string bannerTitle();

// Texts of the report.
std::string repeated(char c, std::size_t count);
std::string withStepMarker(std::string_view text); // "■ " + text, for reportEvent
std::string stepText(std::string_view text);       // " ■ " + text, a phase line

// Stands in for every password in a report line, whatever its value.
constexpr std::string_view passwordMask = "********";
// A text from a message as a report line shows it: bytes below 32 become "?",
// so no control byte from outside reaches the log or the console.
std::string shownText(const ShortText& text);
// An address from a message as a report line shows it: an address is ASCII,
// so bytes from 0x7F on become "?" as well (0x9B starts a control sequence
// on an 8-bit terminal).
std::string shownAddress(const ShortText& address);

// Date and time texts of a clock reading: the log line's stamp and the
// date field of a message the robot writes.
ShortText twoDigits(std::uint16_t value);
ShortText monthAbbrev(const ClockReading& reading);
// "05 Jan 1999"
ShortText logDateText(const ClockReading& reading);
// "09:04:03.07"
ShortText logTimeText(const ClockReading& reading);
// "05 Jan 99"
ShortText messageDateText(const ClockReading& reading);
// "09:04:03"
ShortText messageTimeText(const ClockReading& reading);

} // namespace kw
