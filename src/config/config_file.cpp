// SPDX-License-Identifier: MIT
#include "config/config_file.h"

#include "platform/files.h"
#include "platform/paths.h"
#include "text/text_helpers.h"
#include "text/text_lines.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace kw {

namespace {

// Each ROBOT_ADDRESS line appends an entry, so the table keeps file order. "2,2:5020/9.1" splits
// at the comma into zone "2" and address "2:5020/9.1"; without a comma the whole value is the
// address and the zone keeps its default.
void addRobotAddress(const ShortText& value, RobotAkaTable& robotAkas) {
    // Lines beyond the table's room are ignored.
    if (robotAkas.entries.size() >= RobotAkaTable::room)
        return;
    const std::size_t comma = findChar(value, ',');
    RobotAka aka;
    ShortText address;
    if (comma == std::string::npos) {
        address = trimText(value);
    } else {
        aka.zone = AddressText(trimText(ShortText(value.view().substr(0, comma))));
        address = trimText(ShortText(value.view().substr(comma + 1)));
    }
    // An address without a point names point 0: "2:5020/9" is stored as "2:5020/9.0".
    if (findChar(address, '.') == std::string::npos)
        address += ".0";
    aka.address = AddressText(address); // ".0" is added before the cut
    robotAkas.entries.push_back(aka);
}

// The comparison is exact, so the key must already be in upper case, as splitKeyValue leaves it.
// The pointer returned leads into settings; null sends applySetting on to the keys whose values
// need converting.
ShortText* textSettingFor(const ShortText& key, Settings& settings) {
    // Built on each call because the rows point into the settings passed in. The array size must
    // match the number of rows: a larger one would leave null names for the loop to compare.
    const std::array<std::pair<const char*, ShortText*>, 16> textKeys = {{
        {"NETMAIL", &settings.netmailDir},
        {"PASSWORD", &settings.securityListPath},
        {"ROBOT_IN", &settings.robotIn},
        {"ANSWER_NAME", &settings.answerName},
        {"HELP_ANSWER", &settings.helpAnswerFile},
        {"OK_ANSWER", &settings.okAnswerFile},
        {"BAD_ADDRESS", &settings.badAddressFile},
        {"BAD_PASSWORD", &settings.badPasswordFile},
        {"NEW_ADDRESS", &settings.newAddressFile},
        {"HELP_ANSWER_SUBJ", &settings.helpAnswerSubject},
        {"BAD_ADDRESS_SUBJ", &settings.badAddressSubject},
        {"NEW_ADDRESS_SUBJ", &settings.newAddressSubject},
        {"BAD_PASSWORD_SUBJ", &settings.badPasswordSubject},
        {"ORIGIN", &settings.originText},
        {"LOG", &settings.logPath},
        {"AFTER_CHANGE", &settings.afterChange},
    }};
    for (const auto& [name, field] : textKeys)
        if (key == name)
            return field;
    return nullptr;
}

// A decimal from 0 (no limit) to 999, without sign; anything else reads as
// the default.
std::int32_t badPasswordLimitFrom(const ShortText& value) {
    const std::string_view text = value.view();
    // The limit of three characters also keeps the sum below from overflowing; leading zeros
    // count, so "0005" gives the default.
    if (text.empty() || text.size() > 3)
        return defaultBadPasswordLimit;
    std::int32_t limit = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return defaultBadPasswordLimit;
        limit = limit * 10 + (c - '0');
    }
    return limit;
}

// A decimal number of seconds; anything else (empty, a sign, a letter)
// leaves the default. Beyond a century it is as good as for ever.
std::uint32_t lockWaitValue(const ShortText& value) {
    constexpr std::uint32_t defaultWait = 30;
    constexpr std::uint32_t longestWait = 100U * 366 * 24 * 3600;
    if (value.empty())
        return defaultWait;
    std::uint64_t seconds = 0;
    for (const char c : value.view()) {
        if (c < '0' || c > '9')
            return defaultWait;
        // Capping at every digit keeps the sum within range however long the number is, while a
        // letter further on is still found and gives the default. The cap, 3162240000, fits the
        // unsigned 32-bit result but would not fit a signed one.
        seconds =
            std::min<std::uint64_t>(seconds * 10 + static_cast<unsigned>(c - '0'), longestWait);
    }
    return static_cast<std::uint32_t>(seconds);
}

// Returns false for a key the robot does not know (empty for a line
// without "=").
bool applySetting(const KeyValue& pair, Settings& settings, RobotAkaTable& robotAkas) {
    // A plain assignment: a later line with the same key replaces the earlier one, and an empty
    // value clears the text.
    if (ShortText* field = textSettingFor(pair.key, settings)) {
        *field = pair.value;
    } else if (pair.key == "CFG_TYPE") {
        // Any value other than MAIL, an empty one included, selects the block layout.
        settings.securityListLayout =
            upperText(pair.value) == "MAIL" ? SecurityListLayout::Plain : SecurityListLayout::Block;
    } else if (pair.key == "ROBOT_ADDRESS") {
        addRobotAddress(pair.value, robotAkas);
    } else if (pair.key == "PASSWORD_MAX_LENGTH") {
        parseNumber(pair.value, settings.passwordMaxLength);
    } else if (pair.key == "BAD_PASSWORD_LIMIT") {
        settings.badPasswordLimit = badPasswordLimitFrom(pair.value);
    } else if (pair.key == "ADD_NEW") {
        settings.addNew = isYesWord(pair.value);
    } else if (pair.key == "LOCK_WAIT") {
        settings.lockWaitSeconds = lockWaitValue(pair.value);
    } else if (pair.key == "LOG_CHARSET") {
        const ShortText charset = upperText(pair.value);
        settings.logInUtf8 = charset == "UTF-8" || charset == "UTF8";
    } else {
        // A line without "=" ends here too, since its empty key matches no name above.
        return false;
    }
    return true;
}

} // namespace

std::string programDirectory(const std::string& ownProgramPath) {
    std::string directory = directoryOf(ownProgramPath);
    // Needs a non-empty directory, as back() is undefined on an empty string. The test keeps the
    // root "/" from becoming "//".
    if (directory.back() != pathSeparator)
        directory += pathSeparator;
    return directory;
}

KeyValue splitKeyValue(const ShortText& line) {
    const std::size_t equals = findChar(line, '=');
    // The text goes into the value and the key stays empty, which applySetting turns down.
    if (equals == std::string::npos)
        return KeyValue{ShortText(), trimText(line)};
    return KeyValue{upperText(trimText(ShortText(line.view().substr(0, equals)))),
                    trimText(ShortText(line.view().substr(equals + 1)))};
}

// An empty path would come back as "/", so applyConfigText tests for that before calling.
ShortText withTrailingSeparator(const ShortText& path) {
    if (!path.empty() && path.at(path.size() - 1) == pathSeparator)
        return path;
    ShortText withSeparator = path;
    withSeparator += pathSeparator;
    return withSeparator;
}

bool isYesWord(const ShortText& text) {
    const ShortText upper = upperText(text);
    return upper == "ON" || upper == "YES" || upper == "1" || upper == "Y";
}

std::string robotProgramDirectory(const std::string& robotDir) {
    // Trailing separators are dropped first, so "robot" and "robot/" give the same program path.
    return programDirectory(
        ownProgramPath((withoutTrailingSeparators(robotDir) + "/keywarden").c_str()));
}

// Works on top of what the caller passes in: nothing is reset, so applying a text twice to one
// table adds its robot addresses twice.
std::int32_t applyConfigText(std::string_view bytes, Settings& settings, RobotAkaTable& robotAkas,
                             std::vector<ConfigLine>* lines) {
    std::int32_t lineCount = 0;
    TextCursor cursor = textCursor(bytes, LineEnds::AnyLineEnd);
    while (!atTextEnd(cursor)) {
        const std::string_view raw = readRawLine(cursor).content;
        // Counted before blank lines and comments are skipped, so that the numbers match the lines
        // of the file.
        ++lineCount;
        // The cut to ShortText's length comes before the trimming, so leading blanks use up room;
        // raw.size() still records the full length.
        const ShortText trimmed = trimText(ShortText(raw));
        if (trimmed.empty() || trimmed.at(0) == ';')
            continue;
        const KeyValue pair = splitKeyValue(trimmed);
        const bool setsSomething = applySetting(pair, settings, robotAkas);
        if (lines != nullptr)
            lines->push_back(ConfigLine{lineCount, raw.size(), trimmed, pair, setsSomething});
    }
    // Done after the loop, so only the last NETMAIL given gets the separator.
    if (!settings.netmailDir.empty())
        settings.netmailDir = withTrailingSeparator(settings.netmailDir);
    return lineCount;
}

ConfigFile readConfigFile(const std::string& programDirectory, Settings& settings,
                          RobotAkaTable& robotAkas, std::vector<ConfigLine>* lines) {
    ConfigFile file;
    file.path = pathInDirectory(programDirectory, "keyswap.cfg");
    // The file is read in full before any line is applied, so a failed read leaves settings and
    // addresses as they were.
    file.lineCount = applyConfigText(readWholeRegularFile(file.path), settings, robotAkas, lines);
    return file;
}

void readConfig(Report& report, Configuration& configuration) {
    appendToConsoleLine(report, stepText("Reading CFG..."));
    // Printed before the read, so the console already names the file if reading it fails.
    consoleLine(report, shownName(pathInDirectory(configuration.programDirectory, "keyswap.cfg")));
    const ConfigFile file = readConfigFile(configuration.programDirectory, configuration.settings,
                                           configuration.robotAkas);
    consoleLine(report, ("(" + numberText(file.lineCount) + " lines) - Ok").view());
}

} // namespace kw
