// SPDX-License-Identifier: MIT
#include "tool/check_command.h"

#include "config/config_file.h"
#include "msgstore/current_message.h"
#include "msgstore/stored_message_reader.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/host_checks.h"
#include "platform/paths.h"
#include "replies/request_decision.h"
#include "report/report.h"
#include "security/bad_password_tally.h"
#include "security/list_layouts.h"
#include "security/list_lines.h"
#include "security/security_table.h"
#include "text/text_helpers.h"
#include "text/text_lines.h"
#include "tool/address_text.h"
#include "tool/findings.h"

#include <cstdio>
#include <optional>
#include <sys/stat.h>

namespace kw {

namespace {

// Examines a robot directory as a run would find it and reports what would stop or hamper that
// run. checkRobotDirectory reads the configuration into one Checker and passes it through the
// check functions, which append their lines, warnings and problems to the shared result, so that
// one call shows as many faults of a setup as possible. The order counts: later checks rely on
// earlier ones having reported a missing setting, and the comparison with neighbouring programs
// needs the addresses gathered from the security list. checkCommand prints the result and derives
// the exit code from its counters.
struct Checker {
    CheckResult result;
    std::string programDir; // ends in "/"
    Settings settings;
    RobotAkaTable robotAkas;
    std::vector<ConfigLine> configLines; // neither blank nor comments
    std::int32_t lineCount = 0;
    std::string mailerUser; // empty: the owner of the netmail directory
    // Filled while the security list is checked; stays empty when the list cannot be read.
    std::vector<std::string> listedAddresses;

    void line(const std::string& text) { result.lines.push_back(text); }
    // The prefix and the counter belong together: the exit code comes from the counters alone, so
    // a fault added through line() would be shown but would not count.
    void problem(const std::string& text) {
        result.lines.push_back("problem: " + text);
        ++result.problems;
    }
    void warning(const std::string& text) {
        result.lines.push_back("warning: " + text);
        ++result.warnings;
    }
    // Findings made by the separate finding functions pass through here, so that they get the same
    // prefixes and are counted like the Checker's own.
    void add(const std::vector<Finding>& findings) {
        for (const Finding& finding : findings) {
            if (finding.problem)
                problem(finding.text);
            else
                warning(finding.text);
        }
    }
};

std::string shownValue(const ShortText& value) {
    return value.empty() ? "(empty)" : value.str();
}

std::string octalMode(mode_t mode) {
    char text[8];
    // The mask drops the file type and leaves at most four octal digits, so eight bytes are
    // enough. A regular file's 0100640 shows as "0640".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// The added "/" keeps "/srv/robot2/a" from counting as inside "/srv/robot". The comparison is
// purely textual, so both paths must already be resolved for symbolic links and ".." to be taken
// into account. The directory itself is not inside itself.
bool isInside(const std::string& path, const std::string& directory) {
    const std::string prefix = withoutTrailingSeparators(directory) + "/";
    return path.starts_with(prefix);
}

void reportSettings(Checker& c) {
    const Settings& s = c.settings;
    const std::pair<const char*, std::string> shown[] = {
        {"NETMAIL", shownValue(s.netmailDir)},
        {"PASSWORD", shownValue(s.securityListPath)},
        {"CFG_TYPE", s.securityListLayout == SecurityListLayout::Plain
                         ? "MAIL: a plain list, address and password per line"
                         : "not MAIL: a Define Security section inside the file"},
        {"ANSWER_NAME", shownValue(s.answerName)},
        {"ORIGIN", shownValue(s.originText)},
        {"HELP_ANSWER", shownValue(s.helpAnswerFile)},
        {"HELP_ANSWER_SUBJ", shownValue(s.helpAnswerSubject)},
        {"OK_ANSWER", shownValue(s.okAnswerFile)},
        {"BAD_ADDRESS", shownValue(s.badAddressFile)},
        {"BAD_ADDRESS_SUBJ", shownValue(s.badAddressSubject)},
        {"BAD_PASSWORD", shownValue(s.badPasswordFile)},
        {"BAD_PASSWORD_SUBJ", shownValue(s.badPasswordSubject)},
        {"NEW_ADDRESS", shownValue(s.newAddressFile)},
        {"NEW_ADDRESS_SUBJ", shownValue(s.newAddressSubject)},
        {"BAD_PASSWORD_LIMIT", s.badPasswordLimit == 0
                                   ? std::string("0: bad passwords are not limited")
                                   : std::to_string(s.badPasswordLimit) + " bad passwords within " +
                                         std::to_string(tallyWindowHours) +
                                         " hours lock a link's password changes"},
        {"ADD_NEW",
         s.addNew ? "yes: unlisted senders are added" : "no: unlisted senders are refused"},
        {"LOG", s.logPath.empty() ? "(empty): the log goes to standard output" : s.logPath.str()},
        {"LOG_CHARSET", s.logInUtf8 ? "UTF-8: the log file's box characters in UTF-8"
                                    : "(empty): the log file's box characters as DOS bytes"},
        {"AFTER_CHANGE", s.afterChange.empty()
                             ? "(empty): nothing runs after the list changed"
                             : shownValue(s.afterChange) + " (run after the list changed)"},
        {"LOCK_WAIT", s.lockWaitSeconds == 0
                          ? "0: a run ends with 75 at once when another one holds a lock"
                          : std::to_string(s.lockWaitSeconds) +
                                " seconds a run waits for the locks another one holds"},
        {"ROBOT_IN", shownValue(s.robotIn) + " (not used)"},
        {"PASSWORD_MAX_LENGTH", std::to_string(s.passwordMaxLength) + " (not used)"},
    };
    c.line("Settings:");
    for (const auto& [key, value] : shown) {
        std::string text = "  ";
        text += key;
        // Pads the key to a fixed column. The longest key, PASSWORD_MAX_LENGTH, takes 21
        // characters with the indent and leaves one blank; a new key of 20 characters would touch
        // its value, and a longer one would be cut.
        text.resize(22, ' ');
        c.line(text + value);
    }
    for (const ConfigLine& ignored : c.configLines) {
        if (ignored.setsSomething)
            continue;
        // An empty key has two causes, told apart by the "=": the line has none, or nothing stands
        // before it. With a key present, the line was ignored because the key is unknown.
        if (ignored.pair.key.empty())
            c.warning("keyswap.cfg line " + std::to_string(ignored.lineNumber) + " '" +
                      ignored.line.str() +
                      (findChar(ignored.line, '=') == std::string::npos ? "' has no \"=\""
                                                                        : "' has no key") +
                      "; the robot ignores it");
        else
            c.warning("keyswap.cfg line " + std::to_string(ignored.lineNumber) +
                      ": the robot knows no key " + ignored.pair.key.str() +
                      " and ignores the line (a typing error?)");
    }
}

void checkRobotAddresses(Checker& c) {
    c.line("Robot addresses (a message to one of them is a request):");
    if (c.robotAkas.entries.empty()) {
        c.problem("no ROBOT_ADDRESS line: the robot takes no message as a request; add one "
                  "(e.g. ROBOT_ADDRESS=2,2:5020/9.1)");
        return;
    }
    int usable = 0;
    for (const RobotAka& aka : c.robotAkas.entries) {
        const ShortText address(aka.address);
        c.line(
            "  " + address.str() +
            (aka.zone.empty() ? std::string(", no zone") : ", zone " + ShortText(aka.zone).str()));
        // An address is usable only when it already has the canonical form, because requests are
        // recognised by comparing texts. "2:5020/9" does not count: its canonical form is
        // "2:5020/9.0", which differs from it.
        const auto canonical = canonicalAddress(address.view());
        if (canonical && *canonical == address)
            ++usable;
    }
    // One usable address is enough; unusable ones beside it are listed above without a problem.
    if (usable == 0)
        c.problem("no usable ROBOT_ADDRESS: the robot takes no message as a request; write "
                  "one as zone,address (e.g. 2,2:5020/9.1)");
}

void checkNetmail(Checker& c) {
    const std::string dir = c.settings.netmailDir.str();
    if (dir.empty()) {
        c.problem("no NETMAIL (or an empty value): the run would end with runtime error 3; set "
                  "NETMAIL to the netmail directory of your tosser");
        return;
    }
    // The tests go from the general to the particular, and the first that fails ends the check,
    // since the later ones would only repeat the same fault in other words.
    const FileStatus status = fileStatus(dir);
    if (!status.exists) {
        c.problem("the netmail directory " + dir +
                  " does not exist: create it or point NETMAIL at your tosser's");
        return;
    }
    if (!status.directory) {
        c.problem("NETMAIL " + dir + " is no directory");
        return;
    }
    if (!mayList(dir)) {
        c.problem("the netmail directory " + dir + " cannot be listed (no permission)");
        return;
    }
    // This problem does not end the check: counting the messages below needs read access only.
    if (!mayChangeEntries(dir))
        c.problem("the netmail directory " + dir +
                  " cannot be written: requests could not be deleted nor answers written");
    int messages = 0;
    int requests = 0;
    // A failure while listing or reading ends the count but not the check; the closing line then
    // shows the numbers reached so far.
    try {
        const MessageListing listing = listMessageFiles(dir);
        std::size_t position = 0;
        std::string_view name;
        while (nextListedName(listing, position, name)) {
            ++messages;
            // The name is joined to dir without a separator, so the NETMAIL value itself has to
            // end in one.
            const std::string bytes = readWholeRegularFile(dir + std::string(name));
            // A file too short for a header is counted as a stored message but not decoded, so it
            // can never count as a request.
            if (bytes.size() < headerSize)
                continue;
            CurrentMessage message;
            decodeStoredMessage(bytes, message);
            if (isAddressedToRobot(destinationAddressText(message), c.robotAkas))
                ++requests;
        }
    } catch (const RuntimeFailure& failure) {
        c.problem("the netmail directory " + dir + ": " + failure.location + " failed");
    }
    c.line("Netmail directory " + dir + ": can be listed and written; " + std::to_string(messages) +
           " stored messages, " + std::to_string(requests) + " of them to the robot");
}

// Collects what the system says about the running user and the list's owner and group, and leaves
// the verdict to ownerAfterRewrite. A lost group or a replaced owner is a warning, because the
// rewrite still takes place; only a refused rewrite is a problem.
void checkOwnerKept(Checker& c, const std::string& path, const FileStatus& status) {
    ListOwnership facts;
    facts.runningUser = effectiveUser();
    facts.runnerInListGroup = runningUserIsInGroup(status.group);
    facts.owner = status.owner;
    facts.ownerInListGroup = userIsInGroup(status.owner, status.group);
    facts.permissions = status.permissions;
    const std::string runner = userName(facts.runningUser);
    const std::string owner = userName(status.owner);
    const std::string group = groupName(status.group);
    switch (ownerAfterRewrite(facts)) {
    case OwnerAfterRewrite::Kept:
        break;
    case OwnerAfterRewrite::GroupLost:
        c.warning("the list " + path + " has the group " + group + ", which " + runner +
                  " is no member of: a rewrite gives it " + runner + "'s group");
        break;
    case OwnerAfterRewrite::OwnerReplaced:
        c.warning("the list " + path + " belongs to " + owner + "; a rewrite by " + runner +
                  " makes " + runner + " its owner (" + owner + " keeps access through the group " +
                  group + ")");
        break;
    case OwnerAfterRewrite::Refused:
        c.problem("the list " + path + " belongs to " + owner + ":" + group + "; a run as " +
                  runner + " could not give it back and " + owner +
                  " would lose access, so a rewrite would be refused (runtime error 5 at keep "
                  "owner): run the robot as " +
                  owner);
        break;
    }
}

// Whether a user may read a file of this owner, group and mode.
bool userMayRead(uid_t user, const FileStatus& status) {
    // The superuser reads a file whatever its mode bits say.
    if (user == 0)
        return true;
    // The first class that fits decides alone, as in the system's own permission check. With mode
    // 0044 the owner is refused, although the group and everyone else may read.
    if (user == status.owner)
        return (status.permissions & S_IRUSR) != 0;
    if (userIsInGroup(user, status.group))
        return (status.permissions & S_IRGRP) != 0;
    return (status.permissions & S_IROTH) != 0;
}

// The mailer reads the list too: binkd, when it cannot, ends.
void checkMailerReads(Checker& c, const std::string& path, const FileStatus& status) {
    std::optional<uid_t> mailer;
    std::string named = c.mailerUser;
    if (!named.empty()) {
        mailer = userNamed(named);
        if (!mailer) {
            c.problem("--mailer-user " + named + ": no such user");
            return;
        }
    } else {
        // Without --mailer-user the owner of the netmail directory is taken for the mailer's user.
        // When that directory is unusable, checkNetmail has already reported it, so the check ends
        // without a second message.
        const FileStatus netmail = fileStatus(c.settings.netmailDir.str());
        if (!netmail.directory)
            return;
        mailer = netmail.owner;
        named = userName(netmail.owner);
    }
    // mailer holds a value here, as the paths that find no user have returned.
    if (!userMayRead(*mailer, status))
        c.problem("the mailer's user " + named + " cannot read the list " + path + " (owner " +
                  userName(status.owner) + ", group " + groupName(status.group) + ", mode " +
                  octalMode(status.permissions) +
                  "), so the mailer cannot check the links' passwords: give " + named +
                  " read access through the list's group (chgrp, chmod g+r), or name the "
                  "mailer's user with --mailer-user");
}

void checkSecurityList(Checker& c) {
    const std::string path = c.settings.securityListPath.str();
    if (path.empty()) {
        c.problem("no PASSWORD line: the run would end with a runtime error when loading the "
                  "list; add PASSWORD=/path/of/the/list");
        return;
    }
    std::string bytes;
    // The bytes are read once and serve both the loading and the findings, so both judge the same
    // state of the list even if the file changes meanwhile.
    try {
        bytes = readWholeRegularFile(path);
    } catch (const RuntimeFailure& failure) {
        c.problem("the security list cannot be read: " + failureText(failure) +
                  "; create it or correct PASSWORD");
        return;
    }
    const bool plain = c.settings.securityListLayout == SecurityListLayout::Plain;
    SecurityTable table;
    std::string loaded;
    // Only the plain loader returns a number of lines. For the other layout the text starts with
    // the number of entries.
    if (plain) {
        const std::size_t lines = loadPlainEntries(bytes, table);
        loaded = std::to_string(lines) + " lines, ";
    } else {
        loadBlockEntries(bytes, table);
    }
    loaded += std::to_string(table.entries.size()) + " entries load";
    for (const SecurityEntry& entry : table.entries)
        c.listedAddresses.push_back(ShortText(entry.address).str());
    // The status is taken by path after the reading, and the same copy serves the mode, owner and
    // mailer checks below.
    const FileStatus status = fileStatus(path);
    c.line("Security list " + path + (plain ? " (plain): " : " (Define Security section): ") +
           loaded + "; owner " + userName(status.owner) + ", group " + groupName(status.group) +
           ", mode " + octalMode(status.permissions));

    // The findings work on the raw bytes and not on the loaded table, so they can also cover lines
    // that gave no entry.
    c.add(listFindings(path, bytes, c.settings.securityListLayout, c.robotAkas));
    // The list holds the links' passwords, so read access for everyone is worth a warning. It does
    // not keep a run from working and is therefore no problem.
    if ((status.permissions & S_IROTH) != 0)
        c.warning("the list " + path + " is readable by everyone (mode " +
                  octalMode(status.permissions) + "): chmod o-r " + path);
    if (linkCount(path) > 1)
        c.warning("the list " + path + " has " + std::to_string(linkCount(path)) +
                  " hard links: the robot does not replace it (a new file would leave the "
                  "other names with the old passwords); keep one name and make the others "
                  "symbolic links");
    // The directory that matters is that of the file the path finally leads to, not that of a
    // symbolic link to it. When the path cannot be resolved, this test is left out.
    const auto target = realPathOf(path);
    if (target && !mayChangeEntries(directoryOf(*target)))
        c.problem("the list's directory " + directoryOf(*target) +
                  " cannot be written: a rewrite of the list would fail; let the robot's user "
                  "write it");
    checkOwnerKept(c, path, status);
    checkMailerReads(c, path, status);
}

// BAD_PASSWORD_LIMIT as written, and the tally beside the list as a run
// reads it.
void checkBadPasswordTally(Checker& c) {
    // Looks at the value as written, because the settings no longer show a bad one: they hold the
    // default in its place. "12x", "1000" and an empty value are warned about, and so is "0005",
    // which has more than three characters.
    for (const ConfigLine& line : c.configLines) {
        const std::string_view value = line.pair.value.view();
        if (line.pair.key == "BAD_PASSWORD_LIMIT" &&
            (value.empty() || value.size() > 3 ||
             value.find_first_not_of("0123456789") != std::string_view::npos))
            c.warning("keyswap.cfg line " + std::to_string(line.lineNumber) +
                      ": BAD_PASSWORD_LIMIT '" + line.pair.value.str() +
                      "' is no number from 0 to 999, and the robot takes " +
                      std::to_string(defaultBadPasswordLimit) + "; write the number meant");
    }
    // With the limit off, the state of the tally is not examined at all.
    if (c.settings.badPasswordLimit == 0) {
        c.warning("BAD_PASSWORD_LIMIT=0: wrong old passwords are not limited, so anyone who can "
                  "send netmail may guess a link's password with request after request; remove "
                  "the line (the default locks a link's changes after " +
                  std::to_string(defaultBadPasswordLimit) + " bad passwords within " +
                  std::to_string(tallyWindowHours) + " hours) or set a limit");
        return;
    }
    // The tally's path is derived from the list's path. checkSecurityList has already reported
    // that PASSWORD is missing, so nothing is added here.
    if (c.settings.securityListPath.empty())
        return;
    const std::string path = tallyPath(c.settings.securityListPath.str());
    // Three outcomes are kept apart: an exception for a tally that cannot be read, no value for
    // one that does not exist yet, which is normal, and otherwise its bytes, which may be empty.
    std::optional<std::string> bytes;
    try {
        bytes = readRegularFileIfExists(path);
    } catch (const RuntimeFailure&) {
        c.problem("the bad-password tally " + path +
                  " is no regular file or cannot be read: a run would end with runtime error 5 "
                  "before judging any request; remove it (the robot writes it anew)");
        return;
    }
    if (!bytes) {
        c.line("Bad-password tally " + path + ": none yet");
        return;
    }
    const TallyText tally = parseTally(*bytes);
    const std::size_t addresses = tally.lines.size();
    c.line("Bad-password tally " + path + ": " + std::to_string(addresses) +
           (addresses == 1 ? " address" : " addresses") + " (keywarden-tool status shows them)");
    // Unreadable lines are reported one by one with their numbers and are not part of the address
    // count above.
    for (const std::int32_t number : tally.unreadLineNumbers)
        c.warning("the bad-password tally " + path + " line " + std::to_string(number) +
                  " does not read as 'ADDRESS COUNT LAST DIGEST': the robot passes over it and "
                  "drops it at its next write; remove the line, or clear the tally with "
                  "keywarden-tool unlock --all");
}

void checkTemplates(Checker& c) {
    const Settings& s = c.settings;
    const std::pair<const char*, const ShortText*> templates[] = {
        {"HELP_ANSWER", &s.helpAnswerFile}, {"OK_ANSWER", &s.okAnswerFile},
        {"BAD_ADDRESS", &s.badAddressFile}, {"BAD_PASSWORD", &s.badPasswordFile},
        {"NEW_ADDRESS", &s.newAddressFile},
    };
    // Resolved once for the whole loop, so that isInside compares real paths on both sides and
    // also notices a template that is a symbolic link leading out of the directory.
    const auto robotDir = realPathOf(c.programDir);
    c.line("Templates:");
    for (const auto& [key, name] : templates) {
        const std::string leftUnanswered =
            ": such a request would stay unanswered, and every run would end with a runtime "
            "error at it";
        // A missing name has to be caught before the path is built: with an empty name the path
        // would be the robot directory itself.
        if (name->empty()) {
            c.problem(std::string("no ") + key + " template" + leftUnanswered);
            continue;
        }
        // The name is always appended to the robot directory, even when it begins with "/".
        const std::string path = c.programDir + name->str();
        // Something that exists but is no regular file, such as a directory, is refused too and
        // reported as unreadable, not as missing.
        if (!fileStatus(path).regular || !mayRead(path)) {
            c.problem(std::string(key) + " template " + path +
                      (fileStatus(path).exists ? " cannot be read" : " is missing") +
                      leftUnanswered);
            continue;
        }
        c.line(std::string("  ") + key + " " + path + ": can be read");
        const auto real = realPathOf(path);
        // A template outside the directory still works, hence only a warning. If either path
        // cannot be resolved, the comparison is skipped.
        if (robotDir && real && !isInside(*real, *robotDir))
            c.warning(std::string(key) + " template " + path +
                      " lies outside the robot's directory");
    }
}

void checkLog(Checker& c) {
    const std::string path = c.settings.logPath.str();
    if (path.empty()) {
        c.line("Log: standard output");
        return;
    }
    const FileStatus status = fileStatus(path);
    // An existing log must be a regular file that can be written; the rights on its directory do
    // not matter then.
    if (status.exists) {
        if (!status.regular || !mayWrite(path))
            c.problem("the log " + path + " cannot be appended to");
        else
            c.line("Log " + path + ": exists, can be appended to");
        return;
    }
    // A log that does not exist yet has to be created by the run, so its directory must exist and
    // accept new entries.
    const std::string dir = directoryOf(path);
    if (!fileStatus(dir).directory)
        c.problem("the log's directory " + dir +
                  " does not exist: the run would end with "
                  "runtime error 3");
    else if (!mayChangeEntries(dir))
        c.problem("the log " + path + " cannot be created in " + dir);
    else
        c.line("Log " + path + ": created by the first run");
}

void checkProgram(Checker& c) {
    const std::string program = c.programDir + "keywarden";
    // Only a warning, so a missing program alone does not make the check fail.
    if (!fileStatus(program).regular)
        c.warning("no keywarden in " + c.programDir +
                  ": the robot reads keyswap.cfg from the directory it is started from; link "
                  "it there (ln -s /usr/bin/keywarden " +
                  program + ")");
}

} // namespace

// Decides from the given facts alone, without asking the system, so any combination of users and
// modes can be tried without such files existing. The order of the tests matters: the superuser
// and the list's own owner are settled before the mode is looked at.
OwnerAfterRewrite ownerAfterRewrite(const ListOwnership& facts) {
    // The superuser may give a file any owner and group.
    if (facts.runningUser == 0)
        return OwnerAfterRewrite::Kept;
    // A file written by its own owner keeps that owner, but an ordinary user can only give it a
    // group they belong to.
    if (facts.owner == facts.runningUser)
        return facts.runnerInListGroup ? OwnerAfterRewrite::Kept : OwnerAfterRewrite::GroupLost;
    // The shifts bring each class's three bits to the bottom: mode 0640 gives 6 for the owner and
    // 4 for the group.
    const mode_t ownerBits = (facts.permissions >> 6) & 07;
    const mode_t groupBits = (facts.permissions >> 3) & 07;
    // The former owner will reach the new file only through its group, so the group must grant
    // every right the owner had. With 0660, 6 & 6 is 6 and the rewrite may go on; with 0640, 4 & 6
    // is 4 and it is refused.
    if (facts.runnerInListGroup && facts.ownerInListGroup && (groupBits & ownerBits) == ownerBits)
        return OwnerAfterRewrite::OwnerReplaced;
    return OwnerAfterRewrite::Refused;
}

CheckResult checkRobotDirectory(const std::string& robotDir, const std::string& mailerUser,
                                const NeighbourFiles& neighbours) {
    Checker c;
    c.mailerUser = mailerUser;
    c.programDir = robotProgramDirectory(robotDir);
    ConfigFile config;
    // The one failure that ends the whole examination: without a configuration the other checks
    // would have no paths or settings to look at.
    try {
        // Fills the settings, the robot addresses and the configuration lines of the Checker in
        // place; the functions below only read them.
        config = readConfigFile(c.programDir, c.settings, c.robotAkas, &c.configLines);
    } catch (const RuntimeFailure& failure) {
        c.problem("the configuration cannot be read: " + failureText(failure));
        c.line("(name the robot directory: keywarden-tool check DIR)");
        return c.result;
    }
    c.lineCount = config.lineCount;
    c.line("Robot directory " + c.programDir + ", configuration " + config.path + " (" +
           std::to_string(c.lineCount) + " lines)");
    checkProgram(c);
    reportSettings(c);
    c.add(configFindings(c.configLines, c.lineCount, c.settings));
    checkRobotAddresses(c);
    checkNetmail(c);
    checkSecurityList(c);
    checkBadPasswordTally(c);
    checkTemplates(c);
    checkLog(c);
    // Runs when at least one neighbour's file is named, and after checkSecurityList, which
    // supplies the listed addresses.
    if (!neighbours.binkdConfig.empty() || !neighbours.crashmailPrefs.empty())
        c.add(neighbourFindings(neighbours, RobotSide{c.settings, c.robotAkas, c.listedAddresses}));
    return c.result;
}

// Problems outrank warnings: one problem beside three warnings gives the failure code, and the
// warnings code appears only when there is no problem.
int checkExitCode(const CheckResult& result) {
    if (result.problems > 0)
        return toolExit::failed;
    return result.warnings > 0 ? toolExit::warnings : toolExit::ok;
}

// Only a count of exactly 1 takes the singular, so 0 gives "0 problems". The plural is formed by
// adding "s", so the noun must allow that.
std::string counted(int count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

int checkCommand(ToolOutput& output, const std::string& robotDir, const std::string& mailerUser,
                 const NeighbourFiles& neighbours) {
    // Every line is gathered before the first is printed, so the output appears only once the
    // checks are through, with the verdict last.
    const CheckResult result = checkRobotDirectory(robotDir, mailerUser, neighbours);
    for (const std::string& line : result.lines)
        say(output, line);
    if (result.problems > 0)
        say(output, "A run would not work: " + counted(result.problems, "problem") + ", " +
                        counted(result.warnings, "warning") + ".");
    else if (result.warnings > 0)
        say(output, "A run would work, with " + counted(result.warnings, "warning") + ".");
    else
        say(output, "A run would work.");
    return checkExitCode(result);
}

} // namespace kw
