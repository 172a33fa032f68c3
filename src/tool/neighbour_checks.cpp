// SPDX-License-Identifier: MIT
#include "tool/neighbour_checks.h"

#include "platform/files.h"
#include "platform/host_checks.h"
#include "platform/runtime_failure.h"
#include "text/text_lines.h"
#include "tool/address_text.h"
#include "tool/tool_output.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace kw {

namespace {

// A statement of binkd.cfg or crashmail.prefs: its line number and its
// words, a double-quoted word taken whole without its quotes.
struct Statement {
    // Counted from 1, blank and comment lines included, so a finding points at the line an editor
    // shows.
    std::size_t line = 0;
    std::string keyword; // lower case
    // What follows the keyword, in the order and case of the file: words[0] is the first argument,
    // not the keyword itself.
    std::vector<std::string> words;
};

// std::tolower is undefined for negative values other than EOF, and a char above 0x7F can be
// negative, hence the unsigned char parameter.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The words of a line up to its comment: binkd's comments start with "#"
// anywhere outside quotes, crashmail's lines with ";".
std::vector<std::string> wordsOf(std::string_view line, char commentMark) {
    // Words keep their positions, as callers pick arguments by index; a quoted empty word ""
    // therefore still counts as a word.
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const char c = line[at];
        // The carriage return counts as a blank, so a file with CR LF line ends leaves none on its
        // last word, where it would spoil the comparison of paths and passwords.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++at;
            continue;
        }
        // With '#' the rest is dropped wherever a word would begin; with another mark just before
        // the first word. So ';' drops the line "; AREA x", but "AREA x ;y" keeps ";y" as an
        // argument. A mark inside an unquoted word stays part of that word.
        if (c == commentMark && (commentMark == '#' || words.empty()))
            break;
        std::string word;
        if (c == '"') {
            // A quote without its partner takes the rest of the line. The position after it needs
            // the npos case as well: npos + 1 wraps to 0, and the scan would start the same line
            // again without end.
            const std::size_t end = line.find('"', at + 1);
            word = std::string(
                line.substr(at + 1, end == std::string_view::npos ? end : end - at - 1));
            at = end == std::string_view::npos ? line.size() : end + 1;
        } else {
            while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r')
                word += line[at++];
        }
        words.push_back(word);
    }
    return words;
}

// Splits the bytes into lines and keeps those that hold at least one word. Callers get the
// statements in file order, which they rely on for context such as the current area.
std::vector<Statement> statementsOf(std::string_view bytes, char commentMark) {
    std::vector<Statement> statements;
    std::size_t line = 0;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        // A last line without a newline ends at the end of the bytes; start then becomes size + 1,
        // which ends the loop.
        if (end == std::string_view::npos)
            end = bytes.size();
        ++line;
        std::vector<std::string> words = wordsOf(bytes.substr(start, end - start), commentMark);
        if (!words.empty()) {
            // Only the keyword is lowered, so callers can compare it with lower-case literals; the
            // arguments keep their case because paths and passwords depend on it.
            Statement statement{line, lowered(words.front()), {}};
            statement.words.assign(words.begin() + 1, words.end());
            statements.push_back(std::move(statement));
        }
        start = end + 1;
    }
    return statements;
}

// Two paths name the same file: the same real path where both exist, else
// the same text once "." parts and trailing separators are gone.
bool samePath(const std::string& a, const std::string& b) {
    // When either path has no real path, both are compared as text, so a directory that does not
    // exist yet can still match by its spelling.
    const auto realA = realPathOf(a);
    const auto realB = realPathOf(b);
    if (realA && realB)
        return *realA == *realB;
    // For example "/ftn/./inbound/" and "/ftn/inbound" both become "/ftn/inbound". No file is
    // looked at here, so symbolic links are not followed.
    auto normal = [](const std::string& path) {
        std::string text = std::filesystem::path(path).lexically_normal().string();
        // The size test keeps the root "/" from becoming an empty text.
        while (text.size() > 1 && text.back() == '/')
            text.pop_back();
        return text;
    };
    return normal(a) == normal(b);
}

// canonical must come from canonicalAddress, as the listed texts are put through it before the
// comparison. A listed text that it does not accept matches nothing and is passed over.
bool isListed(const RobotSide& robot, const ShortText& canonical) {
    for (const std::string& address : robot.listedAddresses)
        if (const auto listed = canonicalAddress(address); listed && *listed == canonical)
            return true;
    return false;
}

// A node statement's address as the list writes it: binkd's "@domain" cut,
// a missing zone taken from the node's own first address.
std::optional<ShortText> nodeAddress(std::string text, int defaultZone) {
    // With defaultZone 2, "5020/9@fidonet" becomes "5020/9" here and "2:5020/9" below. A
    // defaultZone of 0 means that no zone is known, and the text goes to canonicalAddress without
    // one.
    if (const std::size_t at = text.find('@'); at != std::string::npos)
        text.erase(at);
    if (text.find(':') == std::string::npos && defaultZone > 0)
        text = std::to_string(defaultZone) + ":" + text;
    return canonicalAddress(text);
}

// The session password of "node ADDR [-flags] [hosts [password ...]]";
// empty when it gives none.
std::string nodePassword(const std::vector<std::string>& words) {
    // words[0] is the address, so the flags start at 1. A lone "-" is no flag but a placeholder,
    // hence the size test, and "-pipe" takes the word after it along. For "node 2:5020/9 -pipe cmd
    // host secret" the position goes from 1 to 3, the host, and the password is words[4].
    std::size_t at = 1;
    while (at < words.size() && words[at].size() > 1 && words[at][0] == '-')
        at += words[at] == "-pipe" ? 2 : 1;
    // A host with nothing after it, or no host at all, means that the line gives no password.
    if (at + 1 >= words.size())
        return "";
    const std::string& password = words[at + 1];
    return password == "-" ? "" : password;
}

// The number before the colon: "2:5020/1" gives 2. A text without a colon, with nothing before it
// or with a character there that is no digit gives 0, which nodeAddress takes as no zone known.
int zoneOf(const std::string& address) {
    const std::size_t colon = address.find(':');
    if (colon == std::string::npos || colon == 0)
        return 0;
    int zone = 0;
    for (std::size_t i = 0; i < colon; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(address[i])))
            return 0;
        zone = zone * 10 + (address[i] - '0');
    }
    return zone;
}

} // namespace

std::vector<Finding> binkdConfigFindings(const std::string& name, std::string_view bytes,
                                         const RobotSide& robot, BinkdSide& binkd) {
    FileFindings judged{name, {}};
    // A name that is not empty tells crashmailPrefsFindings that binkd's side was read and can be
    // compared.
    binkd.name = name;
    const std::string list = robot.settings.securityListPath.str();
    const std::string afterChange = robot.settings.afterChange.str();
    BinkdValue passwords;
    BinkdValue pidFile;
    int defaultZone = 0;
    for (const Statement& s : statementsOf(bytes, '#')) {
        // A statement without arguments gives an empty value but still records its line, so it
        // counts as present and not as missing.
        const std::string first = s.words.empty() ? "" : s.words.front();
        // The first address line that gives a zone settles it for the node lines below; later
        // address lines change nothing.
        if (s.keyword == "address" && defaultZone == 0)
            defaultZone = zoneOf(first);
        else if (s.keyword == "passwords")
            passwords = {s.line, first};
        else if (s.keyword == "pid-file")
            pidFile = {s.line, first};
        else if (s.keyword == "inbound")
            binkd.inbound = {s.line, first};
        else if (s.keyword == "inbound-nonsecure")
            binkd.insecureInbound = {s.line, first};
        else if (s.keyword == "exec" && !first.empty()) {
            // The command was one quoted word, so it is split again to find its program; the zero
            // byte as mark keeps a "#" in the command from ending it. From "!/ftn/toss.sh -v"
            // comes "!/ftn/toss.sh", and without the "!" the path /ftn/toss.sh, which
            // neighbourFindings opens.
            const std::vector<std::string> command = wordsOf(first, '\0');
            std::string program = command.empty() ? "" : command.front();
            if (!program.empty() && program.front() == '!')
                program.erase(0, 1);
            binkd.execPrograms.push_back(program);
        } else if (s.keyword == "node" && !s.words.empty()) {
            // An address that cannot be read is skipped without a finding, as are nodes that are
            // not on the robot's list: their passwords are no concern of the robot.
            const auto address = nodeAddress(first, defaultZone);
            if (address && isListed(robot, *address) && !nodePassword(s.words).empty())
                judged.problem(s.line,
                               "the node line gives the listed link " + address->str() +
                                   " a password, which binkd takes instead of the list's, so "
                                   "the link is refused after every change: remove the password "
                                   "(write - in its place)");
        }
    }
    if (passwords.line == 0)
        judged.warning(0, "no passwords line: binkd never reads the robot's list, so no change "
                          "opens or closes a session; add: passwords " +
                              list);
    else if (!samePath(passwords.value, list))
        judged.problem(passwords.line,
                       "passwords names " + passwords.value + ", not the robot's list " + list +
                           ": the links would be refused with the passwords the robot gives "
                           "them; name the robot's list (PASSWORD in keyswap.cfg)");
    // These three cases exclude each other, so at most one finding concerns the signal. The last
    // one searches the command's text and does not compare paths: AFTER_CHANGE has to spell the
    // pid-file as binkd.cfg does.
    if (afterChange.empty())
        judged.warning(pidFile.line,
                       "the robot's AFTER_CHANGE is empty, so binkd rereads the list only after "
                       "its next session and a link is refused with its new password: set "
                       "AFTER_CHANGE to send binkd a SIGHUP through its pid-file");
    else if (pidFile.line == 0)
        judged.warning(0, "no pid-file line, so AFTER_CHANGE cannot find binkd to signal it; add "
                          "one (pid-file /run/ftn/binkd.pid) and name it in AFTER_CHANGE");
    else if (afterChange.find(pidFile.value) == std::string::npos)
        judged.warning(pidFile.line,
                       "AFTER_CHANGE does not name the pid-file " + pidFile.value +
                           ", so the robot's signal does not reach this binkd: name that file "
                           "in AFTER_CHANGE");
    return judged.found;
}

// Gathers in one pass what the prefs contain and reports what is missing afterwards, so IMPORT,
// AKA, ROUTE and the other lines may come in either order relative to each other as long as IMPORT
// stands in its area. The binkd comparisons come last, as they depend on binkd having been read.
std::vector<Finding> crashmailPrefsFindings(const std::string& name, std::string_view bytes,
                                            const RobotSide& robot, const BinkdSide& binkd,
                                            const std::vector<std::string>& mailRoutine) {
    FileFindings judged{name, {}};
    const std::string netmail = robot.settings.netmailDir.str();
    std::size_t netmailLine = 0;
    bool inNetmailArea = false;
    bool routed = false;
    bool highwater = false;
    BinkdValue inbound;
    // Netmail to one of crashmail's own addresses stays without an IMPORT.
    std::vector<ShortText> imported;
    for (const Statement& s : statementsOf(bytes, ';')) {
        // Any area statement ends the netmail area before the next test may open it. IMPORT lines
        // below a later AREA or a second NETMAIL therefore do not count for the robot.
        if (s.keyword == "area" || s.keyword == "netmail")
            inNetmailArea = false;
        if (s.keyword == "netmail" && netmailLine == 0) {
            netmailLine = s.line;
            inNetmailArea = true;
            // In NETMAIL "NETMAIL" 2:5020/9 MSG "/ftn/netmail" the arguments are tag, address,
            // format and directory, so the directory is words[3]. A shorter line is reported as
            // having no directory.
            const std::string directory = s.words.size() >= 4 ? s.words[3] : "";
            if (!samePath(directory, netmail))
                judged.problem(s.line, "the netmail area is " +
                                           (directory.empty() ? "without a directory"
                                                              : "the directory " + directory) +
                                           ", not the robot's NETMAIL " + netmail +
                                           ": crashmail and the robot would never see each "
                                           "other's messages; make them the same directory");
        } else if (s.keyword == "import" && inNetmailArea) {
            for (const std::string& word : s.words)
                if (const auto address = canonicalAddress(word))
                    imported.push_back(*address);
        } else if (s.keyword == "aka" && !s.words.empty()) {
            if (const auto address = canonicalAddress(s.words.front()))
                imported.push_back(*address);
        } else if (s.keyword == "route") {
            routed = true;
        } else if (s.keyword == "msg_highwater") {
            highwater = true;
        } else if (s.keyword == "inbound" && !s.words.empty()) {
            inbound = {s.line, s.words.front()};
        }
    }
    // Without a NETMAIL line there is no place for an IMPORT, so the robot's addresses are checked
    // only when one was found.
    if (netmailLine == 0)
        judged.problem(0, "no NETMAIL line: crashmail tosses no netmail where the robot reads "
                          "it; add: NETMAIL \"NETMAIL\" YOUR-AKA MSG \"" +
                              netmail + "\"");
    else
        for (const RobotAka& aka : robot.robotAkas.entries) {
            const ShortText address(aka.address);
            if (std::find(imported.begin(), imported.end(), address) == imported.end())
                judged.problem(netmailLine,
                               "no IMPORT " + address.str() +
                                   " after the NETMAIL line: crashmail routes the requests to the "
                                   "robot's address on instead of leaving them for it; add the "
                                   "line IMPORT " +
                                   address.str() + " below this one");
        }
    if (!routed)
        judged.warning(0, "no ROUTE line: the robot's answers stay in the netmail directory; add "
                          "one, e.g. ROUTE \"*:*/*.*\" \"*:*/*.0\" YOUR-AKA");
    if (!highwater)
        judged.warning(0, "no MSG_HIGHWATER: SCAN may miss the robot's answers, which are "
                          "numbered above the highwater mark; add the line MSG_HIGHWATER");
    // The name is empty when no binkd.cfg was given or it could not be read; the inbounds are then
    // left unjudged instead of being reported as different.
    if (binkd.name.empty())
        return judged.found;
    if (binkd.inbound.line != 0 &&
        (inbound.line == 0 || !samePath(inbound.value, binkd.inbound.value)))
        judged.warning(inbound.line,
                       "INBOUND is " +
                           (inbound.line == 0 ? std::string("missing") : inbound.value) +
                           ", not binkd's inbound " + binkd.inbound.value + " (" + binkd.name +
                           " line " + std::to_string(binkd.inbound.line) +
                           "): the links' packets are never tossed; make them the same directory");
    if (binkd.insecureInbound.line != 0) {
        const std::string& insecure = binkd.insecureInbound.value;
        // One program must contain both texts, though not on the same line; the match is
        // case-sensitive and looks for the directory as binkd.cfg spells it. An empty mailRoutine
        // counts as not tossing.
        const bool tossed =
            std::any_of(mailRoutine.begin(), mailRoutine.end(), [&](const std::string& text) {
                return text.find("TOSSDIR") != std::string::npos &&
                       text.find(insecure) != std::string::npos;
            });
        if (!tossed)
            judged.warning(0, "nothing that binkd's exec starts tosses binkd's insecure inbound " +
                                  insecure + " (" + binkd.name + " line " +
                                  std::to_string(binkd.insecureInbound.line) +
                                  "), so requests of unlisted nodes never reach the robot; add "
                                  "to the mail routine: crashmail SETTINGS PREFS TOSSDIR " +
                                  insecure);
    }
    return judged.found;
}

// binkd.cfg goes first because its inbounds and exec programs are what the prefs are compared
// with. A file that cannot be read becomes a finding, and the other file is still judged.
std::vector<Finding> neighbourFindings(const NeighbourFiles& files, const RobotSide& robot) {
    std::vector<Finding> found;
    auto unreadable = [&](const std::string& path, const RuntimeFailure& failure) {
        found.push_back({true, path + ": cannot be read: " + failureText(failure) +
                                   "; name the file the program reads"});
    };
    // Stays empty when binkd.cfg is not given or reading it fails, since the read comes before the
    // call that fills it; no exec program is opened then either.
    BinkdSide binkd;
    std::vector<std::string> mailRoutine;
    if (!files.binkdConfig.empty()) {
        try {
            const std::string bytes = readWholeFile(files.binkdConfig);
            const auto binkdFound = binkdConfigFindings(files.binkdConfig, bytes, robot, binkd);
            found.insert(found.end(), binkdFound.begin(), binkdFound.end());
        } catch (const RuntimeFailure& failure) {
            unreadable(files.binkdConfig, failure);
        }
        for (const std::string& program : binkd.execPrograms) {
            try {
                mailRoutine.push_back(readWholeFile(program));
            } catch (const RuntimeFailure&) {
                // Not a file of ours to judge: a program found through PATH.
            }
        }
    }
    if (!files.crashmailPrefs.empty()) {
        try {
            const std::string bytes = readWholeFile(files.crashmailPrefs);
            const auto prefsFound =
                crashmailPrefsFindings(files.crashmailPrefs, bytes, robot, binkd, mailRoutine);
            found.insert(found.end(), prefsFound.begin(), prefsFound.end());
        } catch (const RuntimeFailure& failure) {
            unreadable(files.crashmailPrefs, failure);
        }
    }
    return found;
}

} // namespace kw
