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

// A line that is neither blank nor a comment and sets nothing: its key is
// none the robot knows, or it has no "=" (key empty). Lines count from 1.
struct IgnoredConfigLine {
    std::int32_t lineNumber;
    ShortText key;
    ShortText line; // trimmed
};

// Applies the configuration text to the settings and robot addresses and
// returns the number of lines read. When ignoredLines is given, every line
// that sets nothing is added to it; the settings are the same either way.
std::int32_t applyConfigText(std::string_view bytes, Settings& settings, RobotAkaTable& robotAkas,
                             std::vector<IgnoredConfigLine>* ignoredLines = nullptr);

// Reads programDirectory + "keyswap.cfg" and reports on the console. As
// applyConfigText, except that an empty NETMAIL stays empty.
void readConfig(Report& report, Configuration& configuration);

} // namespace kw
