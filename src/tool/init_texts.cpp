/*
 * Supplies the texts of a new robot directory: a configuration built for given paths and address,
 * and a fixed set of templates and a security list. The function builds a new string on each call
 * and keeps no state, while the constants are views on literals that last as long as the program.
 * The parts depend on each other by name: the configuration refers to the template files by the
 * names in the table. The two constants can be used from other sources because the header declares
 * them extern; a const at namespace scope would otherwise be local to this one.
 */
#include "tool/init_texts.h"

namespace kw {

namespace {

// Cuts at the first colon, so "2:5020/9.1" gives "2". A text without a colon comes back whole, so
// pass an address that has its zone.
std::string zoneOf(const std::string& address) {
    return address.substr(0, address.find(':'));
}

} // namespace

// The arguments are copied in as they are, with no check or escaping. The caller must pass
// absolute paths without a final "/", since "/passwords.lst" and "/keywarden.log" are appended
// directly, and without line ends, which would break a KEY=value line in two.
std::string initialConfiguration(const std::string& robotDir, const std::string& netmailDir,
                                 const std::string& robotAddress) {
    std::string text;
    // Puts an LF after each line, so callers pass the text without one. An empty argument makes a
    // blank line. The content is copied at once, which lets the calls below pass a temporary
    // string.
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
    // The key and "=" take 8 of the 255 characters the robot reads from a line, which leaves 247
    // for the path.
    line("NETMAIL=" + netmailDir);
    line("");
    line("; PASSWORD: the security list, the file of links and their session");
    line("; passwords. The robot rewrites it when a password changes or a node is");
    line("; added, keeping owner, group and permission bits.");
    // Adds 9 + 14 = 23 characters to robotDir, more than any other line here, so this one sets the
    // limit of 255 - 23 = 232 for the directory. Whoever writes initialSecurityList must use this
    // file name.
    line("PASSWORD=" + robotDir + "/passwords.lst");
    line("");
    line("; CFG_TYPE: MAIL for a list of its own, one \"address password\" per line");
    line("; (the layout of binkd's passwords file: give it LF line ends, binkd");
    line("; takes a CR as part of the password). Any other value, or no line: the");
    line("; list is a \"Define Security\" ... \"End\" section inside another file.");
    // Has to agree with initialSecurityList, which holds no "Define Security" section; under
    // another value the robot would look for one.
    line("CFG_TYPE=MAIL");
    line("");
    line("; ROBOT_ADDRESS: zone, a comma, and an address of the robot; one line per");
    line("; address, up to 50. A message is a request when it is addressed to one of");
    line("; them, point included (2:5020/9 means 2:5020/9.0). Give the robot a point");
    line("; address of its own: at point 0 all netmail of your node would be taken");
    line("; as requests. The answer goes out from the first address of the sender's");
    line("; zone, else from the last one.");
    // The zone is derived from the address and not passed separately: 2:5020/9.1 gives
    // ROBOT_ADDRESS=2,2:5020/9.1.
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
    // This name and those of the four other template keys below repeat the names in
    // initialTemplates. Rename a template in both places, or the robot looks for a file that was
    // not created and the run ends with a runtime error.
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
    line("; password it asks for; anything else refuses it.");
    line("ADD_NEW=no");
    line("");
    line("; LOG: the log file, created when missing, appended to by every run.");
    line("; Empty or missing: the log goes to standard output.");
    // Adds 4 + 14 = 18 characters to robotDir, so it fits wherever the PASSWORD line does.
    line("LOG=" + robotDir + "/keywarden.log");
    line("");
    line("; LOG_CHARSET: UTF-8 writes the log's box characters in UTF-8; empty or");
    line("; missing: the single DOS bytes, as tools that parse the log expect.");
    line("LOG_CHARSET=");
    line("");
    line("; AFTER_CHANGE: a command run through /bin/sh once at the end of a run that");
    line("; changed the list (and by keywarden-tool edit), so that the mailer reads the");
    line("; new list at once; for Debian's binkd running as ftn:");
    line("; AFTER_CHANGE=kill -HUP $(cat /run/ftn/binkd.pid)");
    // The key stands here without a command; the line above shows one as a comment, to be adapted
    // to the mailer in use.
    line("AFTER_CHANGE=");
    line("");
    line("; ROBOT_IN: read and kept, not used.");
    line("; PASSWORD_MAX_LENGTH: read and kept, not used (a new password is refused");
    line("; when it is longer than 20 characters or holds a blank).");
    return text;
}

// The node's mailer takes a new password at once, so an answer reaches a
// link only through a session with the new password: the link switches its
// mailer to it when it sends the request, and back if the answer says "Bad
// password". The help, OK and bad-password texts say so.
const TemplateFile initialTemplates[5] = {
    {"help.txt", "Hello,\n"
                 "\n"
                 "to change the password of your link, send a netmail to this address\n"
                 "with the subject\n"
                 "\n"
                 "    OLDPASSWORD,NEWPASSWORD\n"
                 "\n"
                 "Passwords are not case sensitive and are kept in upper case letters;\n"
                 "a new password may not hold blanks and has at most 20 characters.\n"
                 "The message itself may be empty.\n"
                 "\n"
                 "When you send the request, switch your mailer to the new password:\n"
                 "our mailer takes it as soon as the request is handled, and the answer\n"
                 "comes to you in a session with the new password. If the answer says\n"
                 "\"Bad password\" (or a session with the new password is refused),\n"
                 "switch back to the old password.\n"},
    {"ok.txt", "Hello,\n"
               "\n"
               "the password of your link has been changed as you asked.\n"
               "Our mailer takes only the new password now: keep your mailer on it\n"
               "(you switched to it when you sent the request; if not, switch now),\n"
               "in upper case letters, for every session from now on.\n"},
    {"badaddr.txt", "Hello,\n"
                    "\n"
                    "your address is not one of the links of this node, so no password\n"
                    "was changed. Please ask the sysop to link your node first.\n"},
    {"badpass.txt", "Hello,\n"
                    "\n"
                    "Bad password: the old password in your subject does not match the one\n"
                    "we keep for your link, or the new one cannot be used, so the password\n"
                    "was not changed. Switch your mailer back to your old password: our\n"
                    "mailer still takes only that one. Send %HELP as the subject to learn\n"
                    "how to ask.\n"},
    {"newaddr.txt", "Hello,\n"
                    "\n"
                    "your node has been added to the links of this node with the password\n"
                    "you asked for, in upper case letters. Use it for your sessions.\n"},
};

// No entry yet, one comment line (binkd skips it too). Its LF line end makes
// the robot end the lines it writes with LF, as binkd needs them.
const std::string_view initialSecurityList =
    "; Links of this node: address with its point part, blanks, password\n";

} // namespace kw
