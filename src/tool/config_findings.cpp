/*
 * Reads the configuration text again, line by line, so that a warning can name the line that
 * caused it. configFindings splits each line into key and value as it goes, measures values
 * against the sizes the robot keeps and hands robot addresses to judgeRobotAddress. Both append to
 * one Lines object, whose entries are all warnings, so nothing found here fails the check by
 * itself. After the last line the loaded settings decide whether the answer name and origin ended
 * up empty.
 */
#include "tool/config_findings.h"

#include "config/config_file.h"
#include "text/text_helpers.h"
#include "text/text_lines.h"
#include "tool/address_text.h"

#include <string>

namespace kw {

namespace {

// What the robot keeps of a line, an answer's sender name and subject, and a
// robot address and its zone.
constexpr std::size_t lineRoom = 255;
// These sizes are repeated here for the warnings and must stay equal to what the robot keeps;
// otherwise the report would announce cuts that do not happen or miss ones that do.
constexpr std::size_t nameRoom = 35;
constexpr std::size_t subjectRoom = 71;
constexpr std::size_t addressRoom = 20;

// Collects the warnings in the order they are found and puts the file name and line number before
// the text.
struct Lines {
    std::vector<Finding> found;
    void warning(std::int32_t line, const std::string& text) {
        found.push_back({false, "keyswap.cfg line " + std::to_string(line) + ": " + text});
    }
};

// Changes only whether a warning appears, not how the robot reads the value. A word outside this
// set that is no yes word either, such as "maybe" or an empty value, is reported as reading as no.
bool isKnownNoWord(const ShortText& value) {
    const ShortText upper = upperText(value);
    return upper == "NO" || upper == "OFF" || upper == "0" || upper == "N";
}

// Splits at the first comma: "2,2:5020/9.1" gives zone "2" and address "2:5020/9.1". Without a
// comma the zone stays empty and the whole value is the address.
void judgeRobotAddress(Lines& lines, std::int32_t line, const ShortText& value) {
    const std::size_t comma = findChar(value, ',');
    const std::string text = value.str();
    const std::string zone =
        comma == std::string::npos ? "" : trimText(ShortText(text.substr(0, comma))).str();
    std::string address =
        trimText(ShortText(comma == std::string::npos ? text : text.substr(comma + 1))).str();
    // An address without a point means point 0, so "2:5020/9" is judged as "2:5020/9.0" and
    // reaches the warning about a node's own address below.
    if (address.find('.') == std::string::npos)
        address += ".0";
    // Does not return, so an address that is too long is still judged in full by the tests that
    // follow.
    if (zone.size() > addressRoom || address.size() > addressRoom)
        lines.warning(line, "the robot keeps " + std::to_string(addressRoom) +
                                " characters of a ROBOT_ADDRESS zone and address and cuts the "
                                "rest: shorten it");
    const auto canonical = canonicalAddress(address);
    // An empty address has become ".0" by now. It is tested before the general format test so that
    // the operator is told it is empty, not that ".0" is badly written.
    if (address == ".0") {
        lines.warning(line, "ROBOT_ADDRESS has an empty address, so no message ever matches it: "
                            "write zone,address (e.g. 2,2:5020/9.1)");
        return;
    }
    if (!canonical || canonical->str() != address) {
        lines.warning(line, "robot address '" + address +
                                "' is no address text zone:net/node.point (digits without "
                                "leading zeros), so no message ever matches it: write it so");
        return;
    }
    // From here on the address is canonical and its point is 0, so it ends in the single digit
    // "0". Replacing that digit turns "2:5020/9.0" into the suggestion "2:5020/9.1".
    if (isPointZero(*canonical))
        lines.warning(line, "robot address " + address +
                                " is a node's own address at point 0: all netmail to that node "
                                "would be taken as requests, deleted and answered; give the "
                                "robot a point address of its own (e.g. " +
                                address.substr(0, address.size() - 1) + "1)");
    const std::string addressZone = address.substr(0, address.find(':'));
    // Compared only when a comma was given. "1,2:5020/9.1" yields zone "1" against "2" and is
    // reported, and so is an empty zone before the comma.
    if (comma != std::string::npos && zone != addressZone)
        lines.warning(line, "ROBOT_ADDRESS gives zone " + zone + " for the address " + address +
                                " of zone " + addressZone + ": answers to zone " + zone +
                                " would come from it; write " + addressZone + "," + address);
}

} // namespace

std::vector<Finding> configFindings(std::string_view bytes, const Settings& settings) {
    Lines lines;
    std::int32_t answerNameLine = 0;
    std::int32_t originLine = 0;
    TextCursor cursor = textCursor(bytes, LineEnds::AnyLineEnd);
    std::int32_t line = 0;
    while (!atTextEnd(cursor)) {
        const RawLine raw = readRawLine(cursor);
        // Blank lines and comments are counted too, before they are skipped, so the number matches
        // the one an editor shows.
        ++line;
        const ShortText trimmed = trimText(ShortText(raw.content.substr(0, lineRoom)));
        if (trimmed.empty() || trimmed.view().front() == ';')
            continue;
        // Tested after comments are skipped, so a long comment draws no warning. The key and value
        // below come from the first 255 characters, so they are judged as cut.
        if (raw.content.size() > lineRoom)
            lines.warning(line, "the line is longer than " + std::to_string(lineRoom) +
                                    " characters; the robot keeps the first " +
                                    std::to_string(lineRoom) + ": shorten it");
        const KeyValue pair = splitKeyValue(trimmed);
        const std::string key = pair.key.str();
        const ShortText& value = pair.value;
        if (key == "NETMAIL" || key == "PASSWORD" || key == "LOG") {
            if (!value.empty() && value.view().front() != '/')
                lines.warning(line, key + " '" + value.str() +
                                        "' is a relative path, taken from the current directory "
                                        "of the run (cron's is the home directory): give an "
                                        "absolute path");
        } else if (key == "ADD_NEW") {
            if (!isYesWord(value) && !isKnownNoWord(value))
                lines.warning(line, "ADD_NEW=" + value.str() +
                                        " reads as no: the robot takes only ON, YES, Y and 1 (any "
                                        "letter case) as yes; write yes or no");
        } else if (key == "ANSWER_NAME") {
            // A repeated key overwrites the number, so a later warning points at the last such
            // line; 0 means there was none.
            answerNameLine = line;
            if (value.size() > nameRoom)
                lines.warning(line, "an answer's sender name holds " + std::to_string(nameRoom) +
                                        " characters and the rest of ANSWER_NAME is cut: shorten "
                                        "it");
        } else if (key == "ORIGIN") {
            originLine = line;
        } else if (key.ends_with("_SUBJ") && value.size() > subjectRoom) {
            lines.warning(line, "a subject holds " + std::to_string(subjectRoom) +
                                    " characters and the rest of " + key + " is cut: shorten it");
        } else if (key == "ROBOT_ADDRESS") {
            judgeRobotAddress(lines, line, value);
        }
    }
    // Asks the loaded settings and not the lines, so a default value or the outcome of repeated
    // keys counts. When the key never appeared, the warning carries the number of the file's last
    // line.
    if (settings.answerName.empty())
        lines.warning(answerNameLine == 0 ? line : answerNameLine,
                      "ANSWER_NAME is empty, so answers carry no sender name: set "
                      "ANSWER_NAME=Keywarden");
    if (settings.originText.empty())
        lines.warning(originLine == 0 ? line : originLine,
                      "ORIGIN is empty, so answers end with an origin line without text: set "
                      "ORIGIN to your node's name");
    return lines.found;
}

} // namespace kw
