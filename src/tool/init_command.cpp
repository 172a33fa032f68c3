// SPDX-License-Identifier: MIT
#include "tool/init_command.h"

#include "platform/files.h"
#include "platform/host_checks.h"
#include "text/text_helpers.h"
#include "text/text_lines.h"
#include "tool/address_text.h"

#include <cerrno>
#include <string_view>
#include <tuple>
#include <vector>

namespace kw {

namespace {

// Stands in when no address is given. It carries a point, since a robot at point 0 would take all
// netmail of the node as requests.
constexpr std::string_view exampleRobotAddress = "2:5020/9.1";

// The files init writes into a new robot directory: keyswap.cfg, the
// templates and the security list.

std::string zoneOf(const std::string& address) {
    // "2:5020/9.1" gives "2". Without a colon find returns npos and the whole text comes back, so
    // callers pass an address that has already been through canonicalAddress.
    return address.substr(0, address.find(':'));
}

// A commented keyswap.cfg that explains every key, naming the given
// directory, netmail directory and robot address.
std::string initialConfiguration(const std::string& robotDir, const std::string& netmailDir,
                                 const std::string& robotAddress) {
    std::string text;
    // Ends each line with a single LF, so no content passed in may carry a line end of its own.
    auto line = [&](std::string_view content) {
        text += content;
        text += '\n';
    };
    line("; keyswap.cfg: the configuration of the Keywarden password robot.");
    line("; The robot reads it from the directory of the path it is started by.");
    line("; One KEY=value per line, keys in any letter case; lines starting with");
    line("; \";\" are comments; a key the robot does not know is ignored (run");
    line("; \"keywarden-tool check\" to find typing errors). Use absolute paths:");
    line("; relative ones are taken from the current directory of the run.");
    line("");
    line("; NETMAIL: the netmail directory of your tosser (*.msg, FTS-0001), where");
    line("; requests arrive and answers are written. init creates it when missing.");
    // The value is written without quoting or escaping. initRobotDirectory has therefore put both
    // directories through unwritableInConfiguration before this text is built.
    line("NETMAIL=" + netmailDir);
    line("");
    line("; PASSWORD: the security list, the file of links and their session");
    line("; passwords. The robot rewrites it when a password changes or a node is");
    line("; added, keeping owner, group and permission bits.");
    // The name after the slash must stay the one initRobotDirectory creates. It is also the
    // longest text joined to the robot directory in this file, which sets the room allowed for
    // that path.
    line("PASSWORD=" + robotDir + "/passwords.lst");
    line("");
    line("; CFG_TYPE: MAIL for a list of its own, one \"address password\" per line");
    line("; (the layout of binkd's passwords file: give it LF line ends, binkd");
    line("; takes a CR as part of the password). Any other value, or no line: the");
    line("; list is a \"Define Security\" ... \"End\" section inside another file.");
    // Must agree with initialSecurityList, which is a plain list without a "Define Security"
    // section.
    line("CFG_TYPE=MAIL");
    line("");
    line("; ROBOT_ADDRESS: zone, a comma, and an address of the robot; one line per");
    line("; address, up to 50. A message is a request when it is addressed to one of");
    line("; them, point included (2:5020/9 means 2:5020/9.0). Give the robot a point");
    line("; address of its own: at point 0 all netmail of your node would be taken");
    line("; as requests. The answer goes out from the first address of the sender's");
    line("; zone, else from the last one.");
    // For the example address this gives "ROBOT_ADDRESS=2,2:5020/9.1": the zone is taken from the
    // address itself, so the two cannot disagree.
    line("ROBOT_ADDRESS=" + zoneOf(robotAddress) + "," + robotAddress);
    line("");
    line("; ANSWER_NAME: the sender name of every answer.");
    line("ANSWER_NAME=Keywarden");
    line("; ORIGIN: the text of the origin line that ends every answer.");
    line("ORIGIN=Password robot");
    line("");
    line("; The five answer templates: plain text files in this directory, copied");
    line("; line by line into the answer's body. Each answer is written whole before");
    line("; its request is deleted: a missing template ends the run with a runtime");
    line("; error and leaves the request in place for the next run, so keep all five.");
    line("; HELP_ANSWER: the answer to the subject %HELP.");
    // This name and the four other template names below must match those in initialTemplates. A
    // template renamed in one place only would be missing when the robot needs it.
    line("HELP_ANSWER=help.txt");
    line("HELP_ANSWER_SUBJ=How to change your password");
    line("; OK_ANSWER: the password has changed (this answer has an empty subject).");
    line("OK_ANSWER=ok.txt");
    line("; BAD_ADDRESS: the sender is not in the list (and ADD_NEW is off).");
    line("BAD_ADDRESS=badaddr.txt");
    line("BAD_ADDRESS_SUBJ=Your address is not listed");
    line("; BAD_PASSWORD: the old password does not match, or the new one is unusable.");
    line("BAD_PASSWORD=badpass.txt");
    line("BAD_PASSWORD_SUBJ=Bad password");
    line("; NEW_ADDRESS: the sender was added to the list (ADD_NEW=yes).");
    line("NEW_ADDRESS=newaddr.txt");
    line("NEW_ADDRESS_SUBJ=Your node has been added");
    line("");
    line("; ADD_NEW: yes (or on, y, 1) adds an unlisted sender to the list with the");
    line("; password it asks for, when its address is written zone:net/node.point");
    line("; without signs or leading zeros (at most 20 characters); anything else");
    line("; refuses it.");
    // With this value an unlisted sender gets the BAD_ADDRESS answer. The NEW_ADDRESS template is
    // written all the same, so switching to yes needs no further file.
    line("ADD_NEW=no");
    line("");
    line("; BAD_PASSWORD_LIMIT: after this many bad passwords within 24 hours a");
    line("; listed link's password requests are deleted without an answer until 24");
    line("; hours after the last one (keywarden-tool status shows such links,");
    line("; keywarden-tool unlock lifts it). 0: no limit. Missing or no number: 3.");
    // help.txt and badpass.txt state this 3 and the 24 hours as fixed text. A different default
    // here needs the same change in both templates.
    line("BAD_PASSWORD_LIMIT=3");
    line("");
    line("; LOG: the log file, created when missing, appended to by every run.");
    line("; Empty or missing: the log goes to standard output.");
    line("LOG=" + robotDir + "/keywarden.log");
    line("");
    line("; LOG_CHARSET: UTF-8 writes the log's box characters in UTF-8; empty or");
    line("; missing: the single DOS bytes, as tools that parse the log expect.");
    line("LOG_CHARSET=");
    line("");
    line("; AFTER_CHANGE: a command run through /bin/sh once at the end of a run that");
    line("; changed the list (and by keywarden-tool edit), so that the mailer reads the");
    line("; new list at once; for Debian's binkd running as ftn (a binkd that does");
    line("; not run, without a pid file, needs no reload):");
    // Stays a comment through its leading ";", and the backslashes belong to the C++ literal, so
    // the file shows plain quotes. In the command a missing or empty pid file makes the test true,
    // so kill is skipped and the command still succeeds.
    line("; AFTER_CHANGE=[ ! -s /run/ftn/binkd.pid ] || kill -HUP \"$(cat /run/ftn/binkd.pid)\"");
    line("AFTER_CHANGE=");
    line("");
    line("; ROBOT_IN: read and kept, not used.");
    line("; PASSWORD_MAX_LENGTH: read and kept, not used (a new password is refused");
    line("; when it is longer than 20 characters, holds a byte other than ASCII 33-126");
    line("; or one of , % & \" \\ (binkd reads them otherwise), or starts with # or !).");
    return text;
}

// Both views point at string literals, which live as long as the program. Text built at run time
// would need an owner elsewhere.
struct TemplateFile {
    std::string_view name;
    std::string_view text;
};
// The five templates: help, password changed, unlisted address, bad
// password, new node.
//
// The node's mailer takes a new password as soon as the request is handled,
// which may be during or after the session that brought it, so an answer
// reaches a link only through a session with the new password: a link that
// is refused with one password tries the other, and the one the node's
// mailer accepts is the current one. The help, OK and bad-password texts say
// so.
const TemplateFile initialTemplates[5] = {
    {"help.txt", "Hello,\n"
                 "\n"
                 "to change the password of your link, send a netmail to this address\n"
                 "with the subject\n"
                 "\n"
                 "    OLDPASSWORD,NEWPASSWORD\n"
                 "\n"
                 "Passwords are not case sensitive and are kept in upper case letters.\n"
                 "A new password has at most 20 characters, each a letter A-Z or a-z,\n"
                 "a digit or one of  ! # $ ' ( ) * + - . / : ; < = > ? @ [ ] ^ _ ` { | } ~\n"
                 "(no blank, no comma, none of  % & \" \\  and no national letter, which\n"
                 "mailers read otherwise), and it does not start with # or !.\n"
                 "If your node has several addresses here with one password, a change\n"
                 "from any of them changes the password of all of them.\n"
                 "The message itself may be empty.\n"
                 "\n"
                 "Our mailer takes the new password as soon as the request is handled,\n"
                 "which may be a little after the session that brought it. So after\n"
                 "sending the request, call with the new password; when a session is\n"
                 "refused with one password, call again with the other. The password\n"
                 "our mailer accepts is the current one: keep it. The answer comes to\n"
                 "you in a session with it.\n"
                 "\n"
                 "After 3 wrong old passwords within 24 hours your requests get no answer\n"
                 "and change nothing, until 24 hours after the last wrong one; your\n"
                 "sessions go on with the password you have. If no answer comes, your\n"
                 "password was not changed: ask the sysop.\n"},
    {"ok.txt", "Hello,\n"
               "\n"
               "the password of your link has been changed as you asked.\n"
               "Our mailer takes only the new password now: keep your mailer on it,\n"
               "in upper case letters, for every session from now on. It holds for\n"
               "every address of your node that had the old password here.\n"},
    {"badaddr.txt", "Hello,\n"
                    "\n"
                    "your address is not one of the links of this node, so no password\n"
                    "was changed. Please ask the sysop to link your node first.\n"},
    {"badpass.txt", "Hello,\n"
                    "\n"
                    "Bad password: the old password in your subject does not match the one\n"
                    "we keep for your link, or the new one cannot be used, so the password\n"
                    "was not changed. Keep your mailer on your old password: our mailer\n"
                    "still takes only that one. Send %HELP as the subject to learn how to\n"
                    "ask.\n"
                    "\n"
                    "After 3 wrong old passwords within 24 hours your requests get no answer\n"
                    "until 24 hours after the last wrong one.\n"},
    {"newaddr.txt", "Hello,\n"
                    "\n"
                    "your node has been added to the links of this node with the password\n"
                    "you asked for, in upper case letters. Use it for your sessions.\n"},
};

// No entry yet, one comment line (binkd skips it too). Its LF line end makes
// the robot end the lines it writes with LF, as binkd needs them.
constexpr std::string_view initialSecurityList =
    "; Links of this node: address with its point part, blanks, password\n";

// Gives the path keyswap.cfg can hold whatever directory a later run starts in: "bots/kw" typed in
// /home/ftn becomes "/home/ftn/bots/kw". It works on the text alone, so the directory need not
// exist yet, and links or ".." are not resolved as realPathOf would do.
std::string absolutePath(const std::string& path) {
    // The test for an empty path must come first, as front() on an empty string is undefined. An
    // empty path ends up as the working directory.
    return withoutTrailingSeparators(
        !path.empty() && path.front() == '/' ? path : workingDirectory() + "/" + path);
}

// Why a path cannot be a value of keyswap.cfg as the robot reads it back:
// the robot reads a line of at most 255 characters, trims blanks and
// control characters from both ends of a value, and a line end or 0x1A
// inside it would end its line or the file. Empty when it can; room is what
// the longest line holding the path leaves for it.
std::string unwritableInConfiguration(const std::string& path, std::size_t room) {
    // The three checks run in this order and the first that applies gives the reason, so a path
    // with several faults is reported with one.
    if (path.find_first_of(std::string("\r\n") + endOfText) != std::string::npos)
        return "it holds a line end or the byte 0x1A";
    // Only the end is tested, because the paths passed in are absolute and so start with "/".
    // Blanks inside a path are kept by the robot and do no harm.
    if (!path.empty() && isBlankOrControl(path.back()))
        return "it ends with a blank or control character, which the robot trims away";
    // The robot directory's room is shortTextCapacity less 23: "PASSWORD=" takes 9 characters and
    // "/passwords.lst" 14, while "LOG=" with "/keywarden.log" needs only 18. The netmail
    // directory's is less 8, for "NETMAIL=". A longer file name or key in initialConfiguration
    // must be subtracted there too.
    if (path.size() > room)
        return "it is longer than " + std::to_string(room) + " characters";
    return "";
}

// A file held complete in memory, so that every target name can be checked before the first one is
// written.
struct NewFile {
    std::string path;
    std::string bytes;
    mode_t permissions;
};

// Catches nothing itself: a RuntimeFailure from any of the three steps goes up to
// initRobotDirectory, which reports it and ends init.
void writeNewFile(const NewFile& file) {
    OutputFile output = createNewFile(file.path, file.permissions);
    writeBytes(output, file.bytes);
    closeFile(output);
}

} // namespace

// Runs in two halves. First the arguments, the robot program and every name to be created are
// checked without touching the disk; then directories, files and the link are made, in that order.
// Arguments that cannot be used return usageError, while anything about the state of the file
// system returns failed. A new check belongs in the first half, where a refusal leaves nothing
// behind.
int initRobotDirectory(ToolOutput& output, const InitOptions& options) {
    const std::string robotDir = absolutePath(options.robotDir);
    // Kept for the closing message, since netmailDir no longer shows whether the operator chose
    // it.
    const bool defaultNetmail = options.netmailDir.empty();
    const std::string netmailDir =
        defaultNetmail ? robotDir + "/netmail" : absolutePath(options.netmailDir);
    const std::string typedAddress =
        options.robotAddress.empty() ? std::string(exampleRobotAddress) : options.robotAddress;
    // The configuration and the closing message use the canonical form from here on; the typed
    // text serves only the error message.
    const auto address = canonicalAddress(typedAddress);
    if (!address) {
        complain(output,
                 "init: --address '" + typedAddress + "' is not an address like 2:5020/9.1");
        return toolExit::usageError;
    }
    // "PASSWORD=DIR/passwords.lst", "LOG=DIR/keywarden.log", "NETMAIL=DIR".
    for (const auto& [what, path, room] :
         {std::tuple<const char*, const std::string&, std::size_t>{"the robot directory", robotDir,
                                                                   shortTextCapacity - 23},
          {"the netmail directory", netmailDir, shortTextCapacity - 8}})
        if (const std::string why = unwritableInConfiguration(path, room); !why.empty()) {
            complain(output, "init: " + std::string(what) + " '" + path +
                                 "' cannot be written into keyswap.cfg: " + why);
            return toolExit::usageError;
        }
    // Resolved to an absolute path because a relative link target would be looked up from the
    // link's own directory, not from the current one.
    const auto program = realPathOf(options.robotProgram);
    if (!program) {
        complain(output, "init: the robot program " + options.robotProgram +
                             " was not found; install keywarden next to keywarden-tool");
        return toolExit::failed;
    }

    // An existing directory is accepted, so init can fill one the operator has prepared. The names
    // inside it are checked further down.
    if (nameIsTaken(robotDir) && !fileStatus(robotDir).directory) {
        complain(output, "init: " + robotDir + " exists and is no directory");
        return toolExit::failed;
    }

    std::vector<NewFile> files;
    files.push_back({robotDir + "/keyswap.cfg",
                     initialConfiguration(robotDir, netmailDir, address->str()), 0644});
    for (const TemplateFile& file : initialTemplates)
        files.push_back({robotDir + "/" + std::string(file.name), std::string(file.text), 0644});
    // Only the robot and the mailer need the passwords.
    files.push_back({robotDir + "/passwords.lst", std::string(initialSecurityList), 0600});
    // The robot reads keyswap.cfg from the directory of the path it is started by, so starting it
    // through this link makes it use this directory.
    const std::string link = robotDir + "/keywarden";

    // Collects the taken names instead of stopping at the first, so that one run shows the
    // operator all that stands in the way.
    std::vector<std::string> taken;
    for (const NewFile& file : files)
        if (nameIsTaken(file.path))
            taken.push_back(file.path);
    // The link is made last but checked here; otherwise a taken name would show only after all
    // files were written.
    if (nameIsTaken(link))
        taken.push_back(link);
    if (!taken.empty()) {
        for (const std::string& path : taken)
            complain(output, "init: " + path + " exists");
        complain(output, "init: nothing written; init never overwrites a file");
        return toolExit::failed;
    }

    // Must be asked before makeDirectories, after which the name is taken in any case and the
    // closing message could not tell a new directory from an old one.
    const bool netmailMissing = !nameIsTaken(netmailDir);
    if (!netmailMissing && !fileStatus(netmailDir).directory) {
        complain(output,
                 "init: the netmail directory " + netmailDir + " exists and is no directory");
        return toolExit::failed;
    }
    // Only the robot's user and its group (the mailer's) have any business in
    // these directories: the list and the requests hold passwords.
    if (!makeDirectories(robotDir, 0750) || !makeDirectories(netmailDir, 0750)) {
        // robotDir is made first, so if it is a directory by now, the failure was netmailDir's.
        complain(output, "init: cannot create " +
                             (fileStatus(robotDir).directory ? netmailDir : robotDir) + ": " +
                             systemErrorText(errno));
        return toolExit::failed;
    }
    try {
        // A failure part way removes nothing. The "created" lines show which files were finished,
        // and as long as those names exist another init refuses to run.
        for (const NewFile& file : files) {
            writeNewFile(file);
            say(output, "created " + file.path);
        }
    } catch (const RuntimeFailure& failure) {
        complain(output, "init: " + failureText(failure));
        return toolExit::failed;
    }
    // Comes after the files, so the robot cannot be started through the link before its
    // configuration, templates and list are there.
    if (!makeSymbolicLink(*program, link)) {
        complain(output,
                 "init: cannot link " + link + " to " + *program + ": " + systemErrorText(errno));
        return toolExit::failed;
    }
    say(output, "created " + link + " -> " + *program);
    // Said only for a directory made by this run. The default one lies inside the robot directory,
    // where no tosser delivers yet, hence the hint to change NETMAIL.
    if (netmailMissing)
        say(output, "created " + netmailDir +
                        (defaultNetmail ? " (the netmail directory; point NETMAIL at your tosser's)"
                                        : " (the netmail directory, missing until now)"));
    say(output, "Next: edit " + robotDir + "/keyswap.cfg (NETMAIL, ROBOT_ADDRESS " +
                    address->str() + "), add your links with: keywarden-tool edit " + robotDir +
                    ", then run: keywarden-tool check " + robotDir);
    return toolExit::ok;
}

} // namespace kw
