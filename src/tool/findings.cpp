// SPDX-License-Identifier: MIT
#include "tool/findings.h"

#include "config/config_file.h"
#include "msgstore/message_header.h"
#include "replies/request_decision.h"
#include "security/list_lines.h"
#include "security/security_table.h"
#include "text/text_helpers.h"
#include "text/text_lines.h"
#include "tool/address_text.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace kw {

namespace {

// Statements of binkd's configuration file; a plain list never starts a line
// with them (its lines start with an address or ";").
constexpr std::string_view binkdStatements[] = {
    "address", "domain",   "sysname",      "sysop", "location",  "nodeinfo",
    "inbound", "outbound", "temp-inbound", "node",  "passwords", "include",
    "log",     "loglevel", "iport",        "oport", "pid-file",  "listen",
};

// Takes the bytes up to the first space or tab, so "Node 2:5020/9" gives "node"; a line that
// starts with a blank gives an empty word, which matches no binkd statement.
std::string firstWordLowered(const ShortText& judged) {
    std::string word;
    for (const char c : judged.view()) {
        // A tab ends the word as a space does, because judgePlain looks for binkd statements
        // before it looks for control bytes: "node", a tab and an address is reported as a
        // statement, not as an entry with a bad separator.
        if (c == ' ' || c == '\t')
            break;
        // std::tolower is undefined for negative values other than EOF, so a byte above 127 must
        // go through unsigned char where char is signed.
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return word;
}

// The entries met so far: the first line of each address text, of each
// address as binkd reads it, and of each password that protects a link (in
// upper case, as the robot compares them).
struct SeenEntries {
    // Keyed by the address exactly as the list writes it; "2:5020/9" and "2:5020/9.0" are two keys
    // here and meet only in firstOfBinkdAddress.
    std::map<std::string, std::size_t> firstLineOf;
    // The value holds the line and the address text as written there, so that a warning can quote
    // the earlier entry in its own spelling.
    std::map<std::string, std::pair<std::size_t, std::string>> firstOfBinkdAddress;
    // The value holds the line and address text of the entry that used the password first.
    std::map<std::string, std::pair<std::size_t, std::string>> firstOfPassword;
};

// The address binkd reads in an entry's address text: signs and leading
// zeros go, a missing point is point 0. None when it reads no address.
std::optional<ShortText> binkdReading(const std::string& text) {
    // Drops a plus only where a number starts: at the beginning of the text or right after ":",
    // "/" or ".". "+2:5020/+9.1" becomes "2:5020/9.1", while the plus in "2:50+20/9" stays and is
    // left for canonicalAddress to judge.
    std::string withoutSigns;
    for (std::size_t k = 0; k < text.size(); ++k)
        if (text[k] != '+' ||
            (k > 0 && std::string_view(":/.").find(text[k - 1]) == std::string_view::npos))
            withoutSigns += text[k];
    return canonicalAddress(withoutSigns);
}

// Why a link's mailer would not read the password as the robot stores it;
// empty when it would. "-" and "!" are binkd's own words, judged apart.
std::string misreadPassword(const ShortText& password) {
    // The tests run in order and the first that matches gives the reason, so a password with
    // several faults is reported for one of them. Each reason is a phrase that judgeEntry puts
    // after "the password of ADDRESS", so a new one must read on from there.
    const std::string_view text = password.view();
    if (text.find(',') != std::string_view::npos)
        return "holds a comma, which binkd reads as the end of the session password";
    // The range leaves out the space (32) and DEL (127) and lets "!" (33) and "~" (126) pass; "!"
    // is then judged by its position below.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 33 || static_cast<unsigned char>(c) > 126)
            return "holds a byte other than printable ASCII, which a link's mailer may hold "
                   "otherwise (a code page's letter, a blank or a control byte)";
    if (text.find_first_of("%&") != std::string_view::npos)
        return "holds \"%\" or \"&\", which binkd's reading of a link's node line replaces";
    if (text.find_first_of("\"\\") != std::string_view::npos)
        return "holds a quote or a backslash, which binkd's reading of a node line drops";
    // front() needs a password that is not empty; judgeEntry meets this by handling the empty
    // password earlier in its chain.
    if (text.front() == '#')
        return "starts with \"#\", which binkd reads as a comment in a node line";
    if (text.front() == '!')
        return "starts with \"!\", which binkd reads as \"no session allowed\"";
    return "";
}

// The findings about one entry's address and password; the address as the
// layout reads it.
void judgeEntry(FileFindings& lines, std::size_t line, const ShortText& address,
                const ShortText& password, const RobotAkaTable& robotAkas, SeenEntries& seen) {
    // The address is judged first, then repeats of it, then the password. Apart from the domain
    // case, the checks don't end the function, so one entry can get several warnings.
    const std::string text = address.str();
    if (text.empty())
        return;
    // An address with a domain ends the judgement here: the entry is not recorded in seen and its
    // password is not looked at. For "2:5020/9.1@fidonet" the report suggests the text before the
    // "@", "2:5020/9.1".
    if (const std::size_t at = text.find('@'); at != std::string::npos) {
        lines.problem(line, "the address " + text +
                                " has a domain; a sender's address never has one, so the robot "
                                "never finds this link: write " +
                                text.substr(0, at));
        return;
    }
    // noPoint needs an address that can be read, since the warning dereferences canonical to show
    // the full form: "2:5020/9" is answered with "2:5020/9.0". Text without a point that is no
    // address at all falls to the last form check below.
    const auto canonical = canonicalAddress(text);
    const bool noPoint = findChar(address, '.') == std::string::npos && canonical;
    if (noPoint)
        lines.warning(line, "the address " + text +
                                " has no point part; a sender's address always has one, so the "
                                "robot never finds this link: write " +
                                canonical->str());
    if (text.size() > addressCapacity)
        lines.warning(line, "the address " + text + " is longer than " +
                                std::to_string(addressCapacity) +
                                " characters and is cut, so no sender matches it: check it");
    const auto binkdAddress = binkdReading(text);
    // Reached only when neither warning above applies, so the same address is not blamed twice for
    // its form. "+2:5020/09.1" is not canonical but binkd reads it as "2:5020/9.1", which is what
    // the warning proposes; without such a reading there is nothing to propose.
    if (!noPoint && text.size() <= addressCapacity && !isCanonicalAddress(address)) {
        if (binkdAddress)
            lines.warning(line, "the address " + text +
                                    " is not written as a sender's address is (no sign, no "
                                    "leading zeros), so the robot never finds this link, and "
                                    "binkd reads it as " +
                                    binkdAddress->str() + ": write " + binkdAddress->str());
        else
            lines.warning(line, "the address " + text +
                                    " is no address zone:net/node.point, so no sender matches "
                                    "it: check it");
    }
    for (const RobotAka& aka : robotAkas.entries)
        if (ShortText(aka.address) == address)
            lines.warning(line, text + " is one of the robot's own addresses; the robot never "
                                       "answers itself: remove the line");
    const auto [first, isNew] = seen.firstLineOf.emplace(text, line);
    if (!isNew)
        lines.warning(line, text + " is listed again (first on line " +
                                std::to_string(first->second) +
                                "); the robot checks the first entry's password: keep one line");
    if (isNew && binkdAddress) {
        const auto [same, firstOfIt] =
            seen.firstOfBinkdAddress.emplace(binkdAddress->str(), std::make_pair(line, text));
        if (!firstOfIt)
            lines.warning(line, text + " and " + same->second.second + " (line " +
                                    std::to_string(same->second.first) +
                                    ") are one address to binkd (" + binkdAddress->str() +
                                    "), which takes the first one's password and ignores the "
                                    "other: keep one line, written " +
                                    binkdAddress->str());
    }
    // One chain, so an entry gets at most one of these password warnings. The order matters: the
    // empty password, "-" and "!" must be taken out before misreadPassword, and a password that is
    // too long is reported for its length without its characters being judged.
    if (password.empty())
        lines.warning(line, text + " has no password; the robot never changes it (anyone could "
                                   "otherwise take the link over): give the link a password");
    else if (password == noPassword)
        lines.warning(line, text + " has binkd's \"-\" (no password); the robot never changes it "
                                   "(anyone could otherwise take the link over): give the link a "
                                   "password");
    else if (password == sessionsRefused)
        lines.warning(line, text + " has binkd's \"!\" (no session allowed); the robot never "
                                   "changes it: remove the line or give the link a password");
    else if (password.size() > passwordCapacity)
        lines.warning(line, "the password of " + text + " is longer than " +
                                std::to_string(passwordCapacity) +
                                " characters; the robot keeps the first " +
                                std::to_string(passwordCapacity) + ": shorten it");
    else if (const std::string misread = misreadPassword(password); !misread.empty())
        lines.warning(line, "the password of " + text + " " + misread +
                                ": give the link a password of the characters 33-126 other than "
                                ", % & \" \\ that starts with neither # nor !");
    // isNew keeps a repeated address from being reported as sharing a password with itself. The
    // key is in upper case, so "Secret" on one link and "SECRET" on another count as the same
    // password.
    if (isNew && isProtectingPassword(password)) {
        const auto [same, firstOfIt] =
            seen.firstOfPassword.emplace(upperText(password).str(), std::make_pair(line, text));
        if (!firstOfIt)
            lines.warning(line, text + " has the password of " + same->second.second + " (line " +
                                    std::to_string(same->second.first) +
                                    "); the robot takes them for one link's addresses and a "
                                    "change from either changes both: give " +
                                    text + " a password of its own if it is another link");
    }
}

// Each line runs through the tests from the most general to the entry itself, and the first that
// applies ends its judgement with continue. The line counter advances in the loop header, so
// skipped lines still count and the numbers match what an editor shows.
void judgePlain(FileFindings& lines, std::string_view bytes, const RobotAkaTable& robotAkas) {
    TextCursor cursor = textCursor(bytes, LineEnds::AnyLineEnd);
    SeenEntries seen;
    bool binkdSeen = false;
    bool crlfSeen = false;
    for (std::size_t line = 1; !atTextEnd(cursor); ++line) {
        const RawLine raw = readRawLine(cursor);
        // Recorded before blank lines and comments are skipped, so a CR LF on any line read
        // counts; the single warning follows after the loop.
        crlfSeen = crlfSeen || raw.lineEnd == "\r\n";
        const ShortText judged = judgedPlainLine(raw.content);
        if (judged.empty() || isPlainComment(judged.view()))
            continue;
        // Comes before the entry tests, because an opening line means that the whole file has the
        // other layout. Judging on would report its lines as broken plain entries, so the function
        // returns; what was found on earlier lines stays in the report.
        if (isOpeningLine(judgedLineView(raw.content))) {
            lines.problem(line, "CFG_TYPE=MAIL reads the list as address-password lines, but it "
                                "holds a Define Security section: leave CFG_TYPE out for such a "
                                "file");
            return;
        }
        const std::string word = firstWordLowered(judged);
        if (std::find(std::begin(binkdStatements), std::end(binkdStatements), word) !=
            std::end(binkdStatements)) {
            // One such problem is enough to show that PASSWORD points at the wrong file. Further
            // statements are skipped without a word, but ordinary entries between them are still
            // judged.
            if (!binkdSeen)
                lines.problem(line, "'" + word +
                                        "' is a binkd configuration statement: with CFG_TYPE=MAIL "
                                        "the robot would append password lines that break binkd; "
                                        "point PASSWORD at the file binkd's \"passwords\" line "
                                        "names");
            binkdSeen = true;
            continue;
        }
        // Must come before the line is split, because the split depends on spaces: an address and
        // password separated by a tab would otherwise be reported as a line without a space, which
        // hides the real cause.
        if (holdsControlByte(judged.view())) {
            lines.problem(line, "a tab or another control character stands where the robot "
                                "needs spaces, so it cannot read this entry: separate address "
                                "and password with spaces");
            continue;
        }
        const PlainEntryParts parts = plainEntryParts(judged);
        if (parts.address.empty()) {
            lines.warning(line, "the line holds no space, so the robot reads no address in it "
                                "and never finds this link: write the address, spaces and the "
                                "password");
            continue;
        }
        judgeEntry(lines, line, parts.address, parts.password, robotAkas, seen);
    }
    if (crlfSeen)
        lines.warning(0, "the list's lines end with CR LF: binkd takes the CR as part of the "
                         "password; give the list LF line ends");
}

// Two flags steer the loop: inSection tells whether the current line belongs to the section,
// sectionSeen stays true once one has opened. Entries are judged only inside; before the section,
// lines are only counted when they look like a plain list.
void judgeBlock(FileFindings& lines, std::string_view bytes, const RobotAkaTable& robotAkas) {
    TextCursor cursor = textCursor(bytes, LineEnds::AnyLineEnd);
    SeenEntries seen;
    bool inSection = false;
    bool sectionSeen = false;
    int plainLooking = 0;
    for (std::size_t line = 1; !atTextEnd(cursor); ++line) {
        const RawLine raw = readRawLine(cursor);
        const ShortText judged = judgedBlockLine(raw.content);
        // Counts lines that would be entries in a plain list. The count is used only if no section
        // turns up, to tell a plain list that lacks CFG_TYPE=MAIL from a file with nothing usable.
        if (!sectionSeen) {
            const ShortText plain = judgedPlainLine(raw.content);
            if (!plain.empty() && !isPlainComment(plain.view()) &&
                canonicalAddress(plainEntryParts(plain).address.view()))
                ++plainLooking;
        }
        // A section opens only while sectionSeen is false, so after the first one has closed a
        // second opening line is passed over and its entries are not judged. The opening line
        // itself also ends here.
        if (!inSection) {
            if (!sectionSeen && isOpeningLine(judged.view()))
                inSection = sectionSeen = true;
            continue;
        }
        if (isLoaderClosingLine(judged.view())) {
            inSection = false;
            continue;
        }
        // "PASSWORD" has 8 letters, so index 8 is the character right after it, and the size test
        // must come before that access. A tab there is a problem, while a longer word such as
        // "PASSWORDS" is skipped as some other statement; a bare "PASSWORD" goes on to the tests
        // below.
        if (judged.view().starts_with("PASSWORD") && judged.size() > 8 && judged.view()[8] != ' ') {
            if (holdsControlByte(judged.view()))
                lines.problem(line, "a tab or another control character follows \"Password\", "
                                    "so the robot does not read this entry: use spaces");
            continue;
        }
        if (!isBlockEntryLine(judged.view()))
            continue;
        // The separator after "Password" was tested above; this catches a control byte further on,
        // such as a tab between address and password.
        if (holdsControlByte(judged.view())) {
            lines.problem(line, "a tab or another control character stands where the robot "
                                "needs spaces, so it cannot read this entry: use spaces");
            continue;
        }
        const BlockEntryParts parts = blockEntryParts(judged);
        if (parts.address.empty()) {
            lines.warning(line, "the robot reads no address in this entry (one word after "
                                "\"Password\", or two spaces before it), so it never finds the "
                                "link: write Password, the address and the password, one space "
                                "apart");
            continue;
        }
        judgeEntry(lines, line, parts.address, parts.password, robotAkas, seen);
    }
    // The findings below are about a list without any section; once one has opened, the entry
    // findings already say everything.
    if (sectionSeen)
        return;
    // Plain-looking lines make this a problem, otherwise it is a warning. The difference has an
    // effect: editList asks the operator to edit again only when a finding is a problem.
    if (plainLooking > 0)
        lines.problem(0, "the list holds address-password lines, but without CFG_TYPE=MAIL the "
                         "robot looks for a Define Security section and loads no entry (with "
                         "ADD_NEW it would append such a section to this file): add CFG_TYPE=MAIL");
    else
        lines.warning(0, "the list holds no Define Security section, so no entry loads: add one "
                         "or set CFG_TYPE=MAIL for a plain list");
}

} // namespace

// name is only the label at the start of each finding; the text judged is bytes, which lets
// editList pass the edited copy under the real list's path. Findings come in line order, with
// those about the whole file last.
std::vector<Finding> listFindings(const std::string& name, std::string_view bytes,
                                  SecurityListLayout layout, const RobotAkaTable& robotAkas) {
    FileFindings lines{name, {}};
    if (layout == SecurityListLayout::Plain)
        judgePlain(lines, bytes, robotAkas);
    else
        judgeBlock(lines, bytes, robotAkas);
    return lines.found;
}

namespace {

// What the robot keeps of a line, an answer's sender name and subject, and a
// robot address and its zone.
constexpr std::size_t lineRoom = shortTextCapacity;
constexpr std::size_t nameRoom = nameFieldRoom;
constexpr std::size_t subjectRoom = subjectFieldRoom;
constexpr std::size_t addressRoom = addressCapacity;

// Has no way to record a problem: all that is found in the configuration is a warning.
struct ConfigLines {
    std::vector<Finding> found;
    void warning(std::int32_t line, const std::string& text) {
        found.push_back({false, "keyswap.cfg line " + std::to_string(line) + ": " + text});
    }
};

// Compares in upper case, so "Off" is known. An empty value is not among the words.
bool isKnownNoWord(const ShortText& value) {
    const ShortText upper = upperText(value);
    return upper == "NO" || upper == "OFF" || upper == "0" || upper == "N";
}

// Splits the value at its first comma: "2,2:5020/9.1" gives zone "2" and address "2:5020/9.1".
// Without a comma the whole value is the address and zone stays empty.
void judgeRobotAddress(ConfigLines& lines, std::int32_t line, const ShortText& value) {
    const std::size_t comma = findChar(value, ',');
    const std::string text = value.str();
    const std::string zone =
        comma == std::string::npos ? "" : trimText(ShortText(text.substr(0, comma))).str();
    std::string address =
        trimText(ShortText(comma == std::string::npos ? text : text.substr(comma + 1))).str();
    // A missing point is read as point 0, so "2:5020/9" becomes "2:5020/9.0" and is later reported
    // as a node's own address. An empty address becomes ".0", the text that the test for an empty
    // address looks for.
    if (address.find('.') == std::string::npos)
        address += ".0";
    if (zone.size() > addressRoom || address.size() > addressRoom)
        lines.warning(line, "the robot keeps " + std::to_string(addressRoom) +
                                " characters of a ROBOT_ADDRESS zone and address and cuts the "
                                "rest: shorten it");
    const auto canonical = canonicalAddress(address);
    if (address == ".0") {
        lines.warning(line, "ROBOT_ADDRESS has an empty address, so no message ever matches it: "
                            "write zone,address (e.g. 2,2:5020/9.1)");
        return;
    }
    // Being readable is not enough, the text must equal its canonical form: "2:5020/09.1" fails
    // although it can be read. Everything after this return relies on address being canonical.
    if (!canonical || canonical->str() != address) {
        lines.warning(line, "robot address '" + address +
                                "' is no address text zone:net/node.point (digits without "
                                "leading zeros), so no message ever matches it: write it so");
        return;
    }
    // A canonical address at point 0 ends in ".0", so replacing its last character gives the
    // example: "2:5020/9.0" becomes "2:5020/9.1".
    if (isPointZero(*canonical))
        lines.warning(line, "robot address " + address +
                                " is a node's own address at point 0: all netmail to that node "
                                "would be taken as requests, deleted and answered; give the "
                                "robot a point address of its own (e.g. " +
                                address.substr(0, address.size() - 1) + "1)");
    // The colon is certain to be there, as address is canonical. Zones are compared as text and
    // only when the value had a comma: "2,1:5020/9.1" gives zone "2" against "1" and is reported.
    const std::string addressZone = address.substr(0, address.find(':'));
    if (comma != std::string::npos && zone != addressZone)
        lines.warning(line, "ROBOT_ADDRESS gives zone " + zone + " for the address " + address +
                                " of zone " + addressZone + ": answers to zone " + zone +
                                " would come from it; write " + addressZone + "," + address);
}

} // namespace

// Works in two steps: one pass judges each line by its key, then the settings show what ended up
// empty. The second step also covers a key that no line holds, which the pass alone could not
// notice.
std::vector<Finding> configFindings(const std::vector<ConfigLine>& configLines,
                                    std::int32_t lineCount, const Settings& settings) {
    ConfigLines lines;
    // 0 means that the key was not met. If it occurs more than once, the last occurrence sets the
    // line to which the warning points.
    std::int32_t answerNameLine = 0;
    std::int32_t originLine = 0;
    for (const ConfigLine& configLine : configLines) {
        const std::int32_t line = configLine.lineNumber;
        // Does not end the judgement of the line: its key and value are still checked below and
        // may add a warning of their own.
        if (configLine.length > lineRoom)
            lines.warning(line, "the line is longer than " + std::to_string(lineRoom) +
                                    " characters; the robot keeps the first " +
                                    std::to_string(lineRoom) + ": shorten it");
        const KeyValue& pair = configLine.pair;
        const std::string key = pair.key.str();
        const ShortText& value = pair.value;
        if (key == "NETMAIL" || key == "PASSWORD" || key == "LOG") {
            // An empty value is left out, which also keeps front() from being called on an empty
            // text.
            if (!value.empty() && value.view().front() != '/')
                lines.warning(line, key + " '" + value.str() +
                                        "' is a relative path, taken from the current directory "
                                        "of the run (cron's is the home directory): give an "
                                        "absolute path");
        } else if (key == "ADD_NEW") {
            // Warns only about words in neither set, such as "maybe"; a plain "no" or "off" is
            // what the operator meant and passes.
            if (!isYesWord(value) && !isKnownNoWord(value))
                lines.warning(line, "ADD_NEW=" + value.str() +
                                        " reads as no: the robot takes only ON, YES, Y and 1 (any "
                                        "letter case) as yes; write yes or no");
        } else if (key == "ANSWER_NAME") {
            answerNameLine = line;
            if (value.size() > nameRoom)
                lines.warning(line, "an answer's sender name holds " + std::to_string(nameRoom) +
                                        " characters and the rest of ANSWER_NAME is cut: shorten "
                                        "it");
        } else if (key == "ORIGIN") {
            originLine = line;
        } else if (key.ends_with("_SUBJ") && value.size() > subjectRoom) {
            // The length is part of the condition, so a subject that fits goes on to the last
            // branch, which its key does not match.
            lines.warning(line, "a subject holds " + std::to_string(subjectRoom) +
                                    " characters and the rest of " + key + " is cut: shorten it");
        } else if (key == "ROBOT_ADDRESS") {
            judgeRobotAddress(lines, line, value);
        }
    }
    // Tests the setting, not the lines, so an absent key is noticed too when it leaves the name
    // empty. With no line to point to, the warning names the file's line count.
    if (settings.answerName.empty())
        lines.warning(answerNameLine == 0 ? lineCount : answerNameLine,
                      "ANSWER_NAME is empty, so answers carry no sender name: set "
                      "ANSWER_NAME=Keywarden");
    if (settings.originText.empty())
        lines.warning(originLine == 0 ? lineCount : originLine,
                      "ORIGIN is empty, so answers end with an origin line without text: set "
                      "ORIGIN to your node's name");
    return lines.found;
}

// Sets the flag that editList reads to decide whether the edited list may replace the old one;
// warning() differs only in leaving it false.
void FileFindings::problem(std::size_t line, const std::string& text) {
    found.push_back({true, at(line) + text});
}

void FileFindings::warning(std::size_t line, const std::string& text) {
    found.push_back({false, at(line) + text});
}

std::string FileFindings::at(std::size_t line) const {
    return line == 0 ? name + ": " : name + " line " + std::to_string(line) + ": ";
}

} // namespace kw
