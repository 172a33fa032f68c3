// SPDX-License-Identifier: MIT
#include "tool/status_command.h"

#include "config/config_file.h"
#include "msgstore/answer_staging.h"
#include "msgstore/current_message.h"
#include "msgstore/message_header.h"
#include "msgstore/stored_message_reader.h"
#include "platform/clock.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/run_lock.h"
#include "platform/temporary_files.h"
#include "replies/request_decision.h"
#include "report/report.h"
#include "security/bad_password_tally.h"
#include "security/list_layouts.h"
#include "security/reload_marker.h"
#include "security/security_table.h"
#include "text/text_helpers.h"

#include <string>
#include <vector>

namespace kw {

namespace {

struct Status {
    ToolOutput& output;
    std::string programDir; // ends in "/"
    Settings settings;
    RobotAkaTable robotAkas;
    std::vector<std::string> needs; // what needs the operator
};

std::string counted(std::int64_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

void showRun(Status& s) {
    RunLocks locks;
    const bool free = lockRunDirectories(s.programDir, s.settings.netmailDir.str(),
                                         s.settings.securityListPath.str(), locks);
    say(s.output, free ? "Run: none is working now" : "Run: a run of the robot is working now");
}

void showLinks(Status& s) {
    const std::string& path = s.settings.securityListPath.str();
    if (path.empty())
        failWithNumber(errorNumber::fileNotFound, "open", "(empty PASSWORD path)");
    SecurityTable table;
    const std::string bytes = readWholeFile(path);
    if (s.settings.securityListLayout == SecurityListLayout::Plain)
        loadPlainEntries(bytes, table);
    else
        loadBlockEntries(bytes, table);
    say(s.output, "Links: " + std::to_string(table.entries.size()) + " in the list " + path);
}

void showTally(Status& s) {
    const std::int32_t limit = s.settings.badPasswordLimit;
    if (limit == 0) {
        say(s.output, "Bad passwords: not counted (BAD_PASSWORD_LIMIT=0)");
        return;
    }
    const std::string path = tallyPath(s.settings.securityListPath.str());
    const auto bytes = readRegularFileIfExists(path);
    const TallyText tally = parseTally(bytes.value_or(""));
    say(s.output, "Bad passwords (" + counted(limit, "bad password") + " within " +
                      std::to_string(tallyWindowHours) +
                      " hours lock a link's changes out), tally " + path + ":");
    if (tally.lines.empty())
        say(s.output, "  none");
    const std::int64_t now = unixSecondsNow();
    for (const TallyLine& line : tally.lines) {
        const std::string until = localMinuteText(line.last + tallyWindowSeconds);
        std::string text = "  " + line.address + "  " + counted(line.count, "bad password") + ", ";
        if (locksOut(line, limit, now)) {
            text += "locked until " + until + " (keywarden-tool unlock " + line.address + ")";
            s.needs.push_back(line.address + " is locked out");
        } else if (now - line.last < tallyWindowSeconds) {
            text += "not locked, counted until " + until;
        } else {
            text += "not locked, no longer counted since " + until;
        }
        say(s.output, text);
    }
    if (!tally.unreadLineNumbers.empty())
        say(s.output,
            "  (" + counted(static_cast<std::int64_t>(tally.unreadLineNumbers.size()), "line") +
                " that do not read as a tally line: passed over)");
}

void showReload(Status& s) {
    if (s.settings.afterChange.empty()) {
        say(s.output, "Reload: no AFTER_CHANGE command is set");
    } else if (reloadIsDue(s.settings)) {
        say(s.output, "Reload: due: the list changed and AFTER_CHANGE has not ended with 0 since; "
                      "the next run runs it");
        s.needs.push_back("the reload is due");
    } else {
        say(s.output, "Reload: not due");
    }
}

// A staged answer's name holds the digest of its request's bytes and the
// request's name; the name is checked by building it again.
void showStagedAnswers(Status& s) {
    const std::string& dir = s.settings.netmailDir.str();
    std::vector<std::string> lines;
    for (const std::string& name : filesNamedWith(dir, temporaryAnswerStem)) {
        const std::string rest = name.substr(temporaryAnswerStem.size());
        const std::size_t dash = rest.find('-');
        if (dash == std::string::npos || !name.ends_with(".tmp"))
            continue;
        const std::string digest = rest.substr(0, dash);
        const std::string request = rest.substr(dash + 1, rest.size() - dash - 1 - 4);
        if (request.empty() || stagedAnswerName(digest, request) != name)
            continue;
        if (storedMessageDigest(pathInDirectory(dir, request)) == digest) {
            lines.push_back("  " + shownName(name) + ": its request " + shownName(request) +
                            " waits; the next run judges it again");
        } else {
            lines.push_back("  " + shownName(name) + ": its request " + shownName(request) +
                            " is gone; the next run sends this answer");
            s.needs.push_back("an answer waits staged for a request that is gone");
        }
    }
    say(s.output, "Staged answers: " + std::to_string(lines.size()));
    for (const std::string& line : lines)
        say(s.output, line);
}

void showWaitingRequests(Status& s) {
    const std::string& dir = s.settings.netmailDir.str();
    const MessageListing listing = listMessageFiles(dir);
    std::vector<std::string> lines;
    std::size_t position = 0;
    std::string_view name;
    while (nextListedName(listing, position, name)) {
        const std::string bytes = readWholeFile(pathInDirectory(dir, name));
        if (bytes.size() < headerSize)
            continue;
        CurrentMessage message;
        decodeStoredMessage(bytes, message);
        if (isAddressedToRobot(destinationAddressText(message), s.robotAkas) &&
            !isSentByRobot(senderAddressText(message), s.robotAkas))
            lines.push_back("  " + shownName(name) + " from " +
                            shownText(senderAddressText(message)));
    }
    say(s.output, "Requests waiting in " + dir + ": " + std::to_string(lines.size()));
    for (const std::string& line : lines)
        say(s.output, line);
}

} // namespace

int statusCommand(ToolOutput& output, const std::string& robotDir) {
    Status s{output,
             programDirectory(
                 ownProgramPath((withoutTrailingSeparators(robotDir) + "/keywarden").c_str())),
             {},
             {},
             {}};
    const std::string configPath = s.programDir + "keyswap.cfg";
    applyConfigText(readWholeRegularFile(configPath), s.settings, s.robotAkas);
    // A NETMAIL not given names no directory (never the root one).
    if (s.settings.netmailDir.empty() || s.settings.netmailDir.str() == "/") {
        complain(output, "status: " + configPath + " names no netmail directory (NETMAIL)");
        return toolExit::failed;
    }
    say(output, "Robot directory " + s.programDir + ", configuration " + configPath);
    showRun(s);
    showLinks(s);
    showTally(s);
    showReload(s);
    showStagedAnswers(s);
    showWaitingRequests(s);
    if (s.needs.empty()) {
        say(output, "Nothing needs the operator.");
        return toolExit::ok;
    }
    std::string text = "Needs the operator: ";
    for (std::size_t k = 0; k < s.needs.size(); ++k)
        text += (k == 0 ? "" : "; ") + s.needs[k];
    say(output, text + ".");
    return toolExit::warnings;
}

} // namespace kw
