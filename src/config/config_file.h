#pragma once

#include "config/settings.h"
#include "report/report.h"
#include "text/short_text.h"

#include <string_view>

namespace kw {

constexpr char pathSeparator = '/';

// The directory part of the program's own path, with its final "/".
ShortText programDirectory(const std::string& ownProgramPath);

struct KeyValue {
    ShortText key;
    ShortText value;
};
// Splits at the first "=": key trimmed and upper-cased, value trimmed.
KeyValue splitKeyValue(const ShortText& line);

ShortText withTrailingBackslash(const ShortText& path);
bool isYesWord(const ShortText& text);

// Applies the configuration text to the settings and robot addresses and
// returns the number of lines read.
std::int32_t applyConfigText(std::string_view bytes, Settings& settings, RobotAkaTable& robotAkas);

// Reads programDirectory + "keyswap.cfg" and reports on the console.
void readConfig(Report& report, Configuration& configuration);

} // namespace kw
