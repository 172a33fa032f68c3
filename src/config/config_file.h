// SPDX-License-Identifier: MIT
#pragma once

#include "config/settings.h"
#include "report/report.h"
#include "text/short_text.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace kw {

// The directory part of the program's own path, with its final "/".
std::string programDirectory(const std::string& ownProgramPath);

struct KeyValue {
    ShortText key;
    ShortText value;
};
// Splits at the first "=": key trimmed and upper-cased, value trimmed.
KeyValue splitKeyValue(const ShortText& line);

// The path with the host's separator ("/") at its end, added when missing.
ShortText withTrailingSeparator(const ShortText& path);
bool isYesWord(const ShortText& text);

// The directory the robot takes its keyswap.cfg from when it is started as
// robotDir + "/keywarden".
std::string robotProgramDirectory(const std::string& robotDir);

// A line of keyswap.cfg that is neither blank nor a comment, as the robot
// reads it. Lines count from 1.
struct ConfigLine {
    std::int32_t lineNumber = 0;
    std::size_t length = 0; // in the file; the robot keeps the first 255 characters
    ShortText line;         // what the robot keeps, trimmed
    KeyValue pair;          // of line
    // False when the line sets nothing: its key is none the robot knows, or
    // it has no "=" (key empty).
    bool setsSomething = false;
};

// Applies the configuration text to the settings and robot addresses and
// returns the number of lines read. When lines is given, every line that is
// neither blank nor a comment is added to it; the settings are the same
// either way. A NETMAIL that is not given stays empty, and the scan refuses
// it: with a separator it would name the root directory.
std::int32_t applyConfigText(std::string_view bytes, Settings& settings, RobotAkaTable& robotAkas,
                             std::vector<ConfigLine>* lines = nullptr);

// keyswap.cfg as read from the program directory.
struct ConfigFile {
    std::string path;
    std::int32_t lineCount = 0;
};

// Reads programDirectory + "keyswap.cfg" (a regular file only: a FIFO is
// refused without waiting for a writer) into the settings and robot
// addresses, as applyConfigText. A file that cannot be read raises the
// runtime failure.
ConfigFile readConfigFile(const std::string& programDirectory, Settings& settings,
                          RobotAkaTable& robotAkas, std::vector<ConfigLine>* lines = nullptr);

// readConfigFile for the run, reporting on the console.
void readConfig(Report& report, Configuration& configuration);

} // namespace kw
