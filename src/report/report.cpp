// SPDX-License-Identifier: MIT
#include "report/report.h"

#include "platform/runtime_failure.h"
#include "text/text_helpers.h"
#include "text/text_lines.h"

#include <array>
#include <string>

namespace kw {

namespace {

// Carries a run's messages to its console and its log, and builds the date and time texts for log
// lines and messages. Log text passes through logLine, which stamps it, to writeLogLine, which
// adds the line end and picks the encoding; the banner and separator skip the stamp. openLog has
// to come before the event functions, which log without checking that the log is open, and
// closeLog ends the log. The Report passed in holds all the state they share.
constexpr std::array<const char*, 12> monthAbbreviations = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void writeLogLine(Report& report, std::string_view line) {
    std::string bytes(line);
    bytes += crlf;
    // A log on standard output (empty LOG) is shown on the console, in the
    // console's characters; a log file keeps the bytes.
    if (report.log.file.standardOutput)
        writeConsole(report.console, bytes);
    else if (report.log.utf8)
        writeBytes(report.log.file, utf8ConsoleText(bytes));
    else
        writeBytes(report.log.file, bytes);
}

void writeBanner(Report& report) {
    writeLogLine(report, std::string(17, ' ') + repeated(lineDrawing, 12) + "[ LOG FILE]" +
                             repeated(lineDrawing, 13));
    writeLogLine(report, std::string(17, ' ') + bannerTitle());
    writeLogLine(report, std::string(19, ' ') + "Password robot for FidoNet nodes");
}

} // namespace

std::string bannerTitle() {
    std::string title = "Keywarden V ";
    title += robotTextVersion;
    return title;
}

std::string repeated(char c, std::size_t count) {
    return std::string(count, c);
}

std::string withStepMarker(std::string_view text) {
    std::string event(1, stepMarker);
    event += ' ';
    event += text;
    return event;
}

namespace {

// Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + string
// in optimised builds.
std::string indented(std::size_t spaces, std::string_view text) {
    std::string line(spaces, ' ');
    line += text;
    return line;
}

} // namespace

// Already carries its leading blank, so it goes straight to logLine or consoleLine; reportEvent
// indents by itself and takes withStepMarker text instead.
std::string stepText(std::string_view text) {
    return indented(1, withStepMarker(text));
}

std::string shownText(const ShortText& text) {
    std::string shown = text.str();
    for (char& c : shown)
        if (isControlByte(c))
            c = '?';
    return shown;
}

std::string shownAddress(const ShortText& address) {
    constexpr unsigned char firstNonAscii = 0x7F;
    std::string shown = shownText(address);
    // The cast matters: where char is signed, 0x9B is -101 and would count as below 0x7F.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) >= firstNonAscii)
            c = '?';
    return shown;
}

// A quiet console drops the piece here instead of holding it, so it cannot turn up later in a
// consoleFailureLine.
void appendToConsoleLine(Report& report, std::string_view text) {
    if (text.empty() || report.console.quiet)
        return;
    holdConsolePiece(report.console, text);
    report.console.lineOpen = true;
}

void consoleLine(Report& report, std::string_view text) {
    std::string line(text);
    line += '\n';
    writeConsole(report.console, line);
    report.console.lineOpen = false;
}

// Lifts quiet for this one line and then restores the earlier value, so later ordinary lines
// follow the user's choice again.
void consoleFailureLine(Report& report, std::string_view text) {
    const bool quiet = report.console.quiet;
    report.console.quiet = false;
    consoleLine(report, text);
    report.console.quiet = quiet;
}

void reportEvent(Report& report, std::string_view text) {
    logLine(report, indented(1, text));
    consoleLine(report, indented(2, text));
}

void reportEventConsoleFirst(Report& report, std::string_view text) {
    consoleLine(report, indented(2, text));
    logLine(report, indented(1, text));
}

void reportLeftAlone(Report& report, const std::string& path) {
    // insert tells whether the path is new. The key is the whole path though only the name is
    // shown, so equal names in two directories are each reported.
    if (!report.leftAlone.insert(path).second)
        return;
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string::npos
                                      ? std::string_view(path)
                                      : std::string_view(path).substr(slash + 1);
    const std::string line = stepText("Left alone: " + shownName(name));
    // The log may not be open yet when an entry is found; then only the console gets the line.
    if (report.log.file.isOpen())
        logLine(report, line);
    consoleLine(report, line);
}

void openLog(Report& report, const ShortText& logPath, bool utf8) {
    // Set before anything is written, since writeLogLine reads it for the banner and separator
    // too.
    report.log.utf8 = utf8;
    if (logPath.empty()) {
        report.log.file = standardOutputFile();
    } else {
        const std::string& path = logPath.str();
        // Only a log that does not exist is created; an existing one that
        // cannot be appended to ends the run and is never emptied.
        if (fileStatus(path).exists) {
            report.log.file = openForAppendOrFail(path);
        } else {
            // The new file is closed after its banner and reopened for appending, so both branches
            // go on with a log opened the same way.
            report.log.file = createNewFile(path, 0666);
            writeBanner(report);
            closeFile(report.log.file);
            report.log.file = openForAppendOrFail(path);
        }
    }
    writeLogLine(report, repeated(lineDrawing, 80));
    logLine(report, stepText("Log Open"));
}

void logLine(Report& report, std::string_view text) {
    const ClockReading now = readClock(report.clock);
    // The stamp counts towards the 255 characters: "05 Jan 1999 09:04:03.07 " takes 24 and leaves
    // 231 for text. CR LF is added after the cut, so a long line still ends properly.
    ShortText line = logDateText(now) + " " + logTimeText(now) + " ";
    line += text;
    writeLogLine(report, line.view());
}

void closeLog(Report& report) {
    // Must precede closeFile, as it is the last line written to the log.
    logLine(report, stepText("Log Close"));
    closeFile(report.log.file);
}

void logRunFailure(Report& report, std::string_view runtimeErrorLine) {
    if (!report.log.file.isOpen() || report.log.file.standardOutput)
        return;
    // Only a RuntimeFailure is swallowed, so a failing log write does not replace the failure
    // being reported; other exceptions pass through.
    try {
        logLine(report, stepText(runtimeErrorLine));
    } catch (const RuntimeFailure&) {
        // The exit code still tells.
    }
}

// Pads only a single digit: 7 gives "07", 12 stays "12", and a longer number is left whole.
ShortText twoDigits(std::uint16_t value) {
    ShortText digits = numberText(value);
    return digits.size() == 1 ? "0" + digits : digits;
}

ShortText monthAbbrev(const ClockReading& reading) {
    if (reading.month < 1 || reading.month > 12)
        return ShortText("???");
    return ShortText(monthAbbreviations[reading.month - 1]);
}

ShortText logDateText(const ClockReading& reading) {
    return twoDigits(reading.day) + " " + monthAbbrev(reading) + " " + numberText(reading.year);
}

ShortText logTimeText(const ClockReading& reading) {
    return twoDigits(reading.hour) + ":" + twoDigits(reading.minute) + ":" +
           twoDigits(reading.second) + "." + twoDigits(reading.hundredths);
}

ShortText messageDateText(const ClockReading& reading) {
    const ShortText year = numberText(reading.year);
    // Takes the third and fourth digit, 1999 giving "99". A year with fewer than four digits gives
    // an empty text, so the date then ends in a blank.
    const ShortText lastTwo(year.size() >= 4 ? year.view().substr(2, 2) : year.view().substr(0, 0));
    return twoDigits(reading.day) + " " + monthAbbrev(reading) + " " + lastTwo;
}

ShortText messageTimeText(const ClockReading& reading) {
    return twoDigits(reading.hour) + ":" + twoDigits(reading.minute) + ":" +
           twoDigits(reading.second);
}

} // namespace kw
