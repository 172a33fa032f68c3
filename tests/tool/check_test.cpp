// SPDX-License-Identifier: MIT
#include "tool/check_command.h"

#include "support/fts_message.h"
#include "support/tree_snapshot.h"
#include "tool/robot_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using kwtest::RobotDir;

namespace {

// Tests the tool's check command from the outside: each test prepares a robot directory, spoils or
// moves something in it, runs the tool and looks for texts in the output beside the exit code.
// Exit code 0 stands for no finding, 2 for warnings only and 1 for at least one problem. Snapshots
// of the tree before and after show that check itself writes nothing. Later tests cover the list's
// ownership, neighbouring programs' files, FIFOs and long paths. This helper is the substring
// search they share.
bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(ToolCheck, AGoodDirectoryWouldWorkAndNothingChanges) {
    RobotDir robot;
    // The snapshot covers the whole scratch root, so a file left beside the robot directory would
    // show up as well as one inside it.
    const auto before = kwtest::treeSnapshot(robot.root.path);
    const auto result = kwtest::runTool({"check", robot.dir});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.err, "");
    // The leading line end ties the verdict to the start of a line.
    EXPECT_TRUE(holds(result.out, "\nA run would work.\n")) << result.out;
    EXPECT_TRUE(holds(result.out, "1 lines, 1 entries load")) << result.out;
    EXPECT_TRUE(holds(result.out, "  2:5020/9.1, zone 2\n")) << result.out;
    EXPECT_TRUE(holds(result.out,
                      "  LOCK_WAIT           30 seconds a run waits for the locks another one "
                      "holds\n"))
        << result.out;
    // Exit code 0 alone would not show that the output is free of warnings, so the text is
    // searched too.
    EXPECT_FALSE(holds(result.out, "warning:")) << result.out;
    EXPECT_FALSE(holds(result.out, "SECRET")) << "a password was shown";
    EXPECT_EQ(kwtest::treeSnapshot(robot.root.path), before);
}

TEST(ToolCheck, WithoutADirectoryItChecksTheDirectoryItWasStartedFrom) {
    RobotDir robot;
    const std::string link = robot.dir + "/keywarden-tool";
    // The tool is started through this link and gets no directory argument. The path it prints
    // must therefore be that of the robot directory, where the link stands, and not that of the
    // directory holding the real binary.
    std::filesystem::create_symlink(KEYWARDEN_TOOL_BINARY, link);
    const auto result = kwtest::runCommand({link, "check"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_TRUE(holds(result.out, "configuration " + robot.dir + "/keyswap.cfg")) << result.out;
}

// The line number of the last line "KEY=..." of a configuration.
std::string lineOfKey(const std::string& config, const std::string& key) {
    // The line end in front and the "=" behind keep the search from matching inside a value or a
    // longer key. The key must be present and not on the first line, because the search needs the
    // line end before it. With a repeated key the last line counts.
    const std::size_t at = config.rfind("\n" + key + "=");
    return std::to_string(std::count(config.begin(), config.begin() + static_cast<long>(at), '\n') +
                          2);
}

// Each finding stands on its own line, names the file and line, and says what
// to do. In the expected text, {list} is the list's path, {appended} the
// number of a line appended to the configuration and {line:KEY} that of the
// configuration's line KEY=.
TEST(ToolCheck, EachMistakeIsNamedWithTheExitCodeItDeserves) {
    struct Case {
        std::string name;
        // Makes the one mistake of the case. The RobotDir is const, but the files it names on disk
        // are changed.
        std::function<void(const RobotDir&)> spoil;
        int exitCode;
        std::string finding; // a part of the finding's line
    };
    // Builds a spoil step that replaces the whole list. The bytes are captured by value because
    // the step runs long after this call has returned.
    const auto list = [](const std::string& bytes) {
        return [bytes](const RobotDir& r) { kwtest::writeFile(r.list, bytes); };
    };
    // Builds a spoil step that sets one configuration line. The cases about a missing key pass an
    // empty line.
    const auto config = [](const std::string& key, const std::string& line) {
        return [key, line](const RobotDir& r) { r.setConfigLine(key, line); };
    };
    // The exit code judges the whole output, while the finding is only one part of it. That is why
    // some cases expect 1 with a text starting "warning:": a relative NETMAIL is a warning, but
    // the run fails as well. Lengths are taken just past a limit where they can be: 36 characters
    // against 35 for ANSWER_NAME, 72 against 71 for a subject, 21 against 20 for a password.
    // "2,2:5020/9.1234567890123" has 24 characters against 20.
    const std::vector<Case> cases = {
        // keyswap.cfg
        {"unknown key", [](const RobotDir& r) { r.appendConfig("ROBOT_ADRESS=2,2:5020/9.2\n"); }, 2,
         "warning: keyswap.cfg line {appended}: the robot knows no key ROBOT_ADRESS"},
        {"line without =",
         [](const RobotDir& r) { r.appendConfig("NETMAIL /var/spool/netmail\n"); }, 2,
         "warning: keyswap.cfg line {appended} 'NETMAIL /var/spool/netmail' has no \"=\""},
        {"line without key", [](const RobotDir& r) { r.appendConfig("=2,2:5020/9.2\n"); }, 2,
         "warning: keyswap.cfg line {appended} '=2,2:5020/9.2' has no key"},
        {"no NETMAIL", config("NETMAIL", ""), 1,
         "problem: no NETMAIL (or an empty value): the run would end with runtime error 3; set "
         "NETMAIL to the netmail directory of your tosser"},
        {"netmail directory missing", [](const RobotDir& r) { std::filesystem::remove(r.netmail); },
         1, "/robot/netmail/ does not exist: create it or point NETMAIL at your tosser's"},
        {"relative NETMAIL", config("NETMAIL", "NETMAIL=robot/netmail"), 1,
         "warning: keyswap.cfg line {line:NETMAIL}: NETMAIL 'robot/netmail' is a relative path, "
         "taken from the current directory of the run (cron's is the home directory): give an "
         "absolute path"},
        {"relative LOG", config("LOG", "LOG=keywarden.log"), 2,
         "warning: keyswap.cfg line {line:LOG}: LOG 'keywarden.log' is a relative path"},
        {"ADD_NEW=true", config("ADD_NEW", "ADD_NEW=true"), 2,
         "warning: keyswap.cfg line {line:ADD_NEW}: ADD_NEW=true reads as no: the robot takes "
         "only ON, YES, Y and 1 (any letter case) as yes; write yes or no"},
        {"ADD_NEW=off is a known no", config("ADD_NEW", "ADD_NEW=off"), 0, "A run would work."},
        {"long ANSWER_NAME", config("ANSWER_NAME", "ANSWER_NAME=" + std::string(36, 'K')), 2,
         "warning: keyswap.cfg line {line:ANSWER_NAME}: an answer's sender name holds 35 "
         "characters and the rest of ANSWER_NAME is cut: shorten it"},
        {"long subject", config("HELP_ANSWER_SUBJ", "HELP_ANSWER_SUBJ=" + std::string(72, 's')), 2,
         "warning: keyswap.cfg line {line:HELP_ANSWER_SUBJ}: a subject holds 71 characters and "
         "the rest of HELP_ANSWER_SUBJ is cut"},
        {"line longer than the robot reads",
         [](const RobotDir& r) { r.appendConfig("ORIGIN=" + std::string(260, 'o') + "\n"); }, 2,
         "warning: keyswap.cfg line {appended}: the line is longer than 255 characters; the "
         "robot keeps the first 255: shorten it"},
        {"empty ANSWER_NAME", config("ANSWER_NAME", "ANSWER_NAME="), 2,
         "warning: keyswap.cfg line {line:ANSWER_NAME}: ANSWER_NAME is empty, so answers carry "
         "no sender name"},
        {"no ORIGIN", config("ORIGIN", ""), 2,
         ": ORIGIN is empty, so answers end with an origin "
         "line without text"},
        {"no ROBOT_ADDRESS", config("ROBOT_ADDRESS", ""), 1, "problem: no ROBOT_ADDRESS line"},
        {"empty ROBOT_ADDRESS", config("ROBOT_ADDRESS", "ROBOT_ADDRESS="), 1,
         "warning: keyswap.cfg line {line:ROBOT_ADDRESS}: ROBOT_ADDRESS has an empty address, so "
         "no message ever matches it"},
        {"robot address with leading zero", config("ROBOT_ADDRESS", "ROBOT_ADDRESS=2,2:05020/9.1"),
         1, "'2:05020/9.1' is no address text"},
        {"robot at point 0, the node's own address",
         config("ROBOT_ADDRESS", "ROBOT_ADDRESS=2,2:5020/9"), 2,
         "warning: keyswap.cfg line {line:ROBOT_ADDRESS}: robot address 2:5020/9.0 is a node's "
         "own address at point 0"},
        {"zone field differs", config("ROBOT_ADDRESS", "ROBOT_ADDRESS=1,2:5020/9.1"), 2,
         "warning: keyswap.cfg line {line:ROBOT_ADDRESS}: ROBOT_ADDRESS gives zone 1 for the "
         "address 2:5020/9.1 of zone 2: answers to zone 1 would come from it; write "
         "2,2:5020/9.1"},
        {"robot address too long",
         config("ROBOT_ADDRESS", "ROBOT_ADDRESS=2,2:5020/9.1234567890123"), 1,
         "the robot keeps 20 characters of a ROBOT_ADDRESS zone and address"},
        {"template key missing", config("OK_ANSWER", ""), 1,
         "problem: no OK_ANSWER template: such a request would stay unanswered"},
        {"template file missing",
         [](const RobotDir& r) { std::filesystem::remove(r.dir + "/badpass.txt"); }, 1,
         "/robot/badpass.txt is missing: such a request would stay unanswered"},
        {"template outside",
         [](const RobotDir& r) {
             // The template exists, one level above the robot directory, so the case is about its
             // place alone. It gets a warning, whereas the missing template before it is a
             // problem.
             kwtest::writeFile(r.root / "help.txt", "Help\n");
             r.setConfigLine("HELP_ANSWER", "HELP_ANSWER=../help.txt");
         },
         2, "lies outside the robot's directory"},
        {"log in a missing directory",
         [](const RobotDir& r) { r.setConfigLine("LOG", "LOG=" + r.root / "nolog/keywarden.log"); },
         1, "/nolog does not exist: the run would end with runtime error 3"},
        {"no keywarden in the directory",
         [](const RobotDir& r) { std::filesystem::remove(r.dir + "/keywarden"); }, 2,
         "warning: no keywarden in"},
        {"no configuration", [](const RobotDir& r) { std::filesystem::remove(r.config); }, 1,
         "problem: the configuration cannot be read: cannot open"},
        // The security list
        {"Plain list without CFG_TYPE", config("CFG_TYPE", ""), 1,
         "problem: {list}: the list holds address-password lines, but without CFG_TYPE=MAIL"},
        {"Block file without section and CFG_TYPE",
         [](const RobotDir& r) {
             // Without CFG_TYPE=MAIL the list is read as a Block file. This one holds only a
             // comment, so there is neither a section nor an address-password line, and the result
             // is a warning instead of the problem in the case of the Plain list.
             r.setConfigLine("CFG_TYPE", "");
             kwtest::writeFile(r.list, "# no entries here\n");
         },
         2, "warning: {list}: the list holds no Define Security section, so no entry loads"},
        {"Define Security with CFG_TYPE=MAIL",
         list("Define Security\n Password 2:5020/1.0 SECRET\nEnd\n"), 1,
         "problem: {list} line 1: CFG_TYPE=MAIL reads the list as address-password lines, but it "
         "holds a Define Security section"},
        {"binkd configuration with CFG_TYPE=MAIL",
         list("domain fidonet /var/spool/ftn/outb 2\naddress 2:5020/9@fidonet\n"), 1,
         "problem: {list} line 1: 'domain' is a binkd configuration statement: with CFG_TYPE=MAIL "
         "the robot would append password lines that break binkd"},
        {"CR LF list", list("2:5020/1.0 SECRET\r\n"), 2,
         "warning: {list}: the list's lines end with CR LF"},
        {"tab separator", list("2:5020/1.0 SECRET\n2:5020/2.0\tOTHER\n"), 1,
         "problem: {list} line 2: a tab or another control character stands where the robot "
         "needs spaces, so it cannot read this entry: separate address and password with spaces"},
        {"tab in a Block entry",
         [](const RobotDir& r) {
             // The Block form has to be switched on first, as the tab under test follows the word
             // "Password", which a Plain list does not have.
             r.setConfigLine("CFG_TYPE", "");
             kwtest::writeFile(r.list, "Define Security\n Password\t2:5020/1.0 SECRET\nEnd\n");
         },
         1, "problem: {list} line 2: a tab or another control character follows \"Password\""},
        {"address with a domain", list("2:5020/1.0@fidonet SECRET\n"), 1,
         "problem: {list} line 1: the address 2:5020/1.0@fidonet has a domain; a sender's address "
         "never has one, so the robot never finds this link: write 2:5020/1.0"},
        {"entry without point", list("2:5020/1.0 SECRET\n2:5020/2 OTHER\n"), 2,
         "warning: {list} line 2: the address 2:5020/2 has no point part; a sender's address "
         "always has one, so the robot never finds this link: write 2:5020/2.0"},
        {"binkd's no password", list("2:5020/1.0 SECRET\n2:5020/2.0 -\n"), 2,
         "warning: {list} line 2: 2:5020/2.0 has binkd's \"-\" (no password); the robot never "
         "changes it"},
        {"empty password",
         [](const RobotDir& r) {
             r.setConfigLine("CFG_TYPE", "");
             // Two spaces follow the address, so the password between them is empty and SECRET is
             // not taken for it.
             kwtest::writeFile(r.list, "Define Security\n Password 2:5020/1.0  SECRET\nEnd\n");
         },
         2, "warning: {list} line 2: 2:5020/1.0 has no password; the robot never changes it"},
        {"Plain line without a space", list("2:5020/1.0 SECRET\n2:5020/2.0\n"), 2,
         "warning: {list} line 2: the line holds no space, so the robot reads no address in it"},
        {"Block entry without a password",
         [](const RobotDir& r) {
             r.setConfigLine("CFG_TYPE", "");
             // No space follows the address here, so the entry gives no address at all. This
             // differs from the empty password above, where the address is still read and named in
             // the warning.
             kwtest::writeFile(r.list, "Define Security\n Password 2:5020/1.0\nEnd\n");
         },
         2, "warning: {list} line 2: the robot reads no address in this entry"},
        {"password longer than the robot keeps", list("2:5020/1.0 " + std::string(21, 'P') + "\n"),
         2,
         "warning: {list} line 1: the password of 2:5020/1.0 is longer than 20 characters; the "
         "robot keeps the first 20: shorten it"},
        {"duplicate entries", list("2:5020/1.0 SECRET\n; a comment\n2:5020/1.0 OTHER\n"), 2,
         "warning: {list} line 3: 2:5020/1.0 is listed again (first on line 1)"},
        // Entries the robot would not have written: passwords a link's
        // mailer reads otherwise, addresses binkd reads as another entry's.
        {"password with a comma", list("2:5020/1.0 SECRET,X\n"), 2,
         "warning: {list} line 1: the password of 2:5020/1.0 holds a comma, which binkd reads as "
         "the end of the session password: give the link a password of the characters 33-126 "
         "other than , % & \" \\ that starts with neither # nor !"},
        {"password with a percent sign", list("2:5020/1.0 SECRET%X\n"), 2,
         "warning: {list} line 1: the password of 2:5020/1.0 holds \"%\" or \"&\""},
        {"password of a code page's letters", list("2:5020/1.0 \x90\x8E\x8E\x80\n"), 2,
         "warning: {list} line 1: the password of 2:5020/1.0 holds a byte other than printable "
         "ASCII"},
        {"password starting with #", list("2:5020/1.0 #SECRET\n"), 2,
         "warning: {list} line 1: the password of 2:5020/1.0 starts with \"#\""},
        {"binkd's no session", list("2:5020/1.0 SECRET\n2:5020/2.0 !\n"), 2,
         "warning: {list} line 2: 2:5020/2.0 has binkd's \"!\" (no session allowed)"},
        {"address with a leading zero", list("02:5020/1.0 SECRET\n"), 2,
         "warning: {list} line 1: the address 02:5020/1.0 is not written as a sender's address is "
         "(no sign, no leading zeros), so the robot never finds this link, and binkd reads it as "
         "2:5020/1.0: write 2:5020/1.0"},
        {"address with a sign", list("+2:5020/1.0 SECRET\n"), 2,
         "binkd reads it as 2:5020/1.0: write 2:5020/1.0"},
        {"no address at all", list("2:5020/1.0 SECRET\nnode1 OTHER\n"), 2,
         "warning: {list} line 2: the address node1 is no address zone:net/node.point"},
        {"two spellings of one address",
         list("2:5020/1.0 SECRET\n02:5020/1 OTHER\n2:5020/2 THIRD\n2:5020/2.0 FOURTH\n"), 2,
         "warning: {list} line 2: 02:5020/1 and 2:5020/1.0 (line 1) are one address to binkd "
         "(2:5020/1.0), which takes the first one's password and ignores the other: keep one "
         "line, written 2:5020/1.0"},
        {"a missing point beside point 0",
         list("2:5020/1.0 SECRET\n2:5020/2 THIRD\n2:5020/2.0 FOURTH\n"), 2,
         "warning: {list} line 3: 2:5020/2.0 and 2:5020/2 (line 2) are one address to binkd"},
        {"two entries sharing a password",
         list("2:5020/1.0 SECRET\n2:5020/2.0 OTHER\n2:5021/7.0 secret\n"), 2,
         "warning: {list} line 3: 2:5021/7.0 has the password of 2:5020/1.0 (line 1); the robot "
         "takes them for one link's addresses and a change from either changes both: give "
         "2:5021/7.0 a password of its own if it is another link"},
        {"the robot itself in its list", list("2:5020/1.0 SECRET\n2:5020/9.1 ROBOT\n"), 2,
         "warning: {list} line 2: 2:5020/9.1 is one of the robot's own addresses"},
        {"list readable by everyone", [](const RobotDir& r) { ::chmod(r.list.c_str(), 0644); }, 2,
         "is readable by everyone (mode 0644)"},
        {"hard-linked list",
         [](const RobotDir& r) {
             // The second name lies in the scratch root, so it goes away with the directory.
             // Putting a new file in place of a list with two names would leave the other name on
             // the old content.
             std::filesystem::create_hard_link(r.list, r.root / "binkd-passwords");
         },
         2, "warning: the list {list} has 2 hard links: the robot does not replace it"},
        {"list missing", [](const RobotDir& r) { std::filesystem::remove(r.list); }, 1,
         "problem: the security list cannot be read: cannot open"},
        {"no PASSWORD", config("PASSWORD", ""), 1, "problem: no PASSWORD line"},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh directory, so one mistake cannot add findings to the next
        // case.
        RobotDir robot;
        // The number of a line appended to the configuration.
        const std::string original = kwtest::readFile(robot.config);
        // This has to be counted before spoil runs, or the appended line would count itself. A
        // configuration of 12 lines, each with its line end, gives 13.
        const std::string appended =
            std::to_string(std::count(original.begin(), original.end(), '\n') + 1);
        c.spoil(robot);
        std::string finding = c.finding;
        // Replaces the first occurrence of a mark and does nothing when the finding has none, so
        // it can be called for every case.
        const auto replace = [&finding](const std::string& mark, const std::string& text) {
            if (const std::size_t at = finding.find(mark); at != std::string::npos)
                finding.replace(at, mark.size(), text);
        };
        replace("{appended}", appended);
        replace("{list}", robot.list);
        // For "{line:LOG}" at position 0 the brace closes at 9: the key starts at 6 and has 9 - 0
        // - 6 = 3 characters, and all 10 characters of the mark are replaced.
        if (const std::size_t at = finding.find("{line:"); at != std::string::npos) {
            const std::size_t close = finding.find('}', at);
            const std::string key = finding.substr(at + 6, close - at - 6);
            // The configuration is read again here because spoil may have changed its lines. A
            // case with this mark must leave the key in the file for lineOfKey to find.
            finding.replace(at, close - at + 1, lineOfKey(kwtest::readFile(robot.config), key));
        }
        // Taken after spoil, so the comparison below sees only what check did and not the mistake
        // made on purpose.
        const auto before = kwtest::treeSnapshot(robot.root.path);
        const auto result = kwtest::runTool({"check", robot.dir});
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name << "\n" << result.out;
        EXPECT_TRUE(holds(result.out, finding)) << c.name << "\n" << finding << "\n" << result.out;
        // The verdict must agree with the exit code. The comma and the full stop matter: without
        // them "A run would work" would match with and without warnings.
        const std::string verdict = c.exitCode == 1   ? "A run would not work: "
                                    : c.exitCode == 2 ? "A run would work, with "
                                                      : "A run would work.";
        EXPECT_TRUE(holds(result.out, verdict)) << c.name;
        // Most lists in the table use SECRET as a password, some with a character added, so a
        // finding that quoted the password it complains about would be caught here.
        EXPECT_FALSE(holds(result.out, "SECRET")) << c.name << ": a password was shown";
        EXPECT_EQ(kwtest::treeSnapshot(robot.root.path), before) << c.name;
    }
}

TEST(ToolCheck, OneFindingIsCountedInTheSingular) {
    RobotDir robot;
    kwtest::writeFile(robot.list, "2:5020/1.0 SECRET\n2:5020/2.0\tOTHER\n2:5020/3.0 -\n");
    const auto result = kwtest::runTool({"check", robot.dir});
    EXPECT_TRUE(holds(result.out, "\nA run would not work: 1 problem, 1 warning.\n")) << result.out;
    // With two "-" entries and nothing worse the verdict changes to "would work" and the noun to
    // its plural, so both forms are covered.
    kwtest::writeFile(robot.list, "2:5020/2.0 -\n2:5020/3.0 -\n");
    EXPECT_TRUE(
        holds(kwtest::runTool({"check", robot.dir}).out, "\nA run would work, with 2 warnings.\n"));
}

TEST(ToolCheck, TheMailersUserMustReadTheList) {
    RobotDir robot;
    // The mailer's user is by default the owner of the netmail directory,
    // here the test's own user, who owns the list.
    EXPECT_EQ(kwtest::runTool({"check", robot.dir}).exitCode, 0);
    // Only root can judge the list for another user here: the scratch files then belong to root,
    // and mode 0600 keeps everybody else out. Run as an ordinary user, the test skips this part.
    if (::geteuid() == 0) {
        // root reads every list: name another user.
        const auto result = kwtest::runTool({"check", "--mailer-user", "nobody", robot.dir});
        EXPECT_EQ(result.exitCode, 1) << result.out;
        EXPECT_TRUE(holds(result.out, "problem: the mailer's user nobody cannot read the list " +
                                          robot.list + " (owner root, group root, mode 0600)"))
            << result.out;
        ::chmod(robot.list.c_str(), 0604);
        // Mode 0604 gives the read right to others, which is enough for nobody, so the problem
        // must be gone. Only its text is checked, because a list readable by everyone brings a
        // warning of its own and the exit code would not be 0.
        EXPECT_FALSE(holds(kwtest::runTool({"check", "--mailer-user", "nobody", robot.dir}).out,
                           "cannot read the list"));
    }
    // This part needs no root, since an unknown name is reported before any right could be judged
    // for it.
    const auto unknown = kwtest::runTool({"check", "--mailer-user", "no-such-user-x", robot.dir});
    EXPECT_TRUE(holds(unknown.out, "problem: --mailer-user no-such-user-x: no such user"));
}

TEST(ToolCheck, AListRewriteKeepsWhatTheRunningUserCanGiveBack) {
    using kw::OwnerAfterRewrite;
    struct Case {
        std::string name;
        // Going by the case names, the values are the running user, whether that user is in the
        // list's group, the list's owner, whether the owner is in that group, and the mode.
        kw::ListOwnership facts;
        OwnerAfterRewrite expected;
    };
    // The two ids are only compared as numbers, so no accounts with them have to exist.
    const uid_t robot = 1000;
    const uid_t mailer = 1001;
    // A user other than root cannot give a file away, so a rewritten list ends up owned by the
    // robot. The mailer then depends on the group bits. With 0660 the group has the same 6 as the
    // owner and the rewrite goes ahead; with 0640 the group has only 4, the old owner would lose
    // the right to write, and it is refused. It is also refused when either user is outside the
    // group.
    const std::vector<Case> cases = {
        {"root keeps everything", {0, false, mailer, false, 0600}, OwnerAfterRewrite::Kept},
        {"own list, own group", {robot, true, robot, true, 0600}, OwnerAfterRewrite::Kept},
        {"own list, foreign group",
         {robot, false, robot, true, 0640},
         OwnerAfterRewrite::GroupLost},
        {"mailer's list, shared group with owner's bits",
         {robot, true, mailer, true, 0660},
         OwnerAfterRewrite::OwnerReplaced},
        {"mailer's list, group bits less than the owner's",
         {robot, true, mailer, true, 0640},
         OwnerAfterRewrite::Refused},
        {"mailer's list, owner not in the group",
         {robot, true, mailer, false, 0660},
         OwnerAfterRewrite::Refused},
        {"mailer's list, robot not in the group",
         {robot, false, mailer, true, 0660},
         OwnerAfterRewrite::Refused},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kw::ownerAfterRewrite(c.facts), c.expected) << c.name;
}

// With --binkd and --crashmail, check also judges the neighbours' files
// against the robot: a problem exits 1, a warning 2, each on its own line.
TEST(ToolCheck, TheNeighboursFilesAreJudgedWithTheRobot) {
    struct Case {
        std::string binkdPasswords; // the list binkd's "passwords" names
        // Decides whether the preferences file starts with a MSG_HIGHWATER line.
        bool highwater;
        int exitCode;
        std::string finding;
    };
    // One robot serves all three cases, because each round overwrites the two neighbours' files
    // completely and leaves the robot directory alone.
    RobotDir robot;
    // The command names the same pid file as the binkd configuration below. With that file missing
    // or empty the bracket test succeeds and kill is not reached.
    robot.setConfigLine("AFTER_CHANGE", "AFTER_CHANGE=[ ! -s /run/binkd.pid ] || kill -HUP 1");
    const std::string binkd = robot.root / "binkd.cfg";
    const std::string prefs = robot.root / "crashmail.prefs";
    // The first case is the agreeing setup with no finding. Each of the others changes one thing:
    // binkd reads another password list, or the MSG_HIGHWATER line is left out.
    for (const Case& c : {Case{robot.list, true, 0, ""},
                          Case{robot.root / "other.lst", true, 1,
                               "problem: " + binkd + " line 2: passwords names "},
                          Case{robot.list, false, 2, "warning: " + prefs + ": no MSG_HIGHWATER"}}) {
        SCOPED_TRACE(c.finding);
        // passwords stands on the second line, which is the line number the finding must name.
        kwtest::writeFile(binkd, "address 2:5020/9@fidonet\npasswords " + c.binkdPasswords +
                                     "\npid-file /run/binkd.pid\n");
        kwtest::writeFile(prefs, std::string(c.highwater ? "MSG_HIGHWATER\n" : "") +
                                     "ROUTE \"*:*/*.*\" \"*:*/*.0\" 2:5020/9.0\n"
                                     "NETMAIL \"NETMAIL\" 2:5020/9.0 MSG \"" +
                                     robot.netmail + "\"\nIMPORT 2:5020/9.1\n");
        const auto result =
            kwtest::runTool({"check", "--binkd", binkd, "--crashmail", prefs, robot.dir});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out;
        // An empty finding would match any line end in the output and prove nothing, so the
        // agreeing case is judged by its exit code alone.
        if (!c.finding.empty()) {
            EXPECT_TRUE(holds(result.out, "\n" + c.finding)) << result.out;
        }
    }
    // A neighbour's file that was named but is not there counts as a problem, not as a file to
    // pass over.
    const auto missing = kwtest::runTool({"check", "--binkd", robot.root / "none.cfg", robot.dir});
    EXPECT_EQ(missing.exitCode, 1) << missing.out;
    EXPECT_TRUE(holds(missing.out, robot.root / "none.cfg" + ": cannot be read")) << missing.out;
}

// A FIFO where a file is read never makes the tool wait: it is named as a
// file that cannot be read, within seconds.
TEST(ToolCheck, ShowAndEditNeverWaitOnAFifo) {
    struct Case {
        std::string name;
        std::vector<std::string> args; // {dir} stands for the robot directory
        std::string fifo;              // the file of the robot directory made a FIFO
        // Every case expects 1: a file that cannot be read ends the command or is a problem for
        // check.
        int exitCode;
        std::string said; // on standard output or error
    };
    const std::vector<Case> cases = {
        {"check, keyswap.cfg",
         {"check", "{dir}"},
         "keyswap.cfg",
         1,
         "the configuration cannot be read: cannot open {dir}/keyswap.cfg"},
        {"check, the list",
         {"check", "{dir}"},
         "passwords.lst",
         1,
         "the security list cannot be read: cannot open {dir}/passwords.lst"},
        {"edit, keyswap.cfg",
         {"edit", "{dir}"},
         "keyswap.cfg",
         1,
         "keywarden-tool: cannot open {dir}/keyswap.cfg"},
        {"show, keyswap.cfg",
         {"show", "--dir", "{dir}", "{dir}/netmail/5.msg"},
         "keyswap.cfg",
         1,
         "show: no keyswap.cfg can be read in {dir}"},
        {"show, the message",
         {"show", "--dir", "{dir}", "{dir}/netmail/5.msg"},
         "netmail/5.msg",
         1,
         "keywarden-tool: cannot open {dir}/netmail/5.msg"},
    };
    for (const Case& c : cases) {
        RobotDir robot;
        // Written for every case, so the show commands have a message to name and the last case
        // has a file to turn into a FIFO.
        kwtest::writeFile(robot.netmail + "/5.msg", std::string(200, 'x'));
        const std::string fifo = robot.dir + "/" + c.fifo;
        // mkfifo fails on a name already in use, so the regular file has to go first. The
        // assertion also shows that the file was there, and so that the case names a real one.
        ASSERT_EQ(::unlink(fifo.c_str()), 0) << c.name;
        // An ordinary open for reading waits on a FIFO until something opens it for writing, and
        // nothing here ever does.
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << c.name;
        const auto withDir = [&robot](std::string text) {
            // Replaces every mark, not just the first. The loop ends because the robot directory's
            // path does not contain "{dir}" itself.
            for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;)
                text.replace(at, 5, robot.dir);
            return text;
        };
        std::vector<std::string> args;
        for (const std::string& arg : c.args)
            args.push_back(withDir(arg));
        kwtest::CommandSetup setup;
        // Without a limit a tool that did wait on the FIFO would hang the whole test run instead
        // of failing one case.
        setup.timeLimit = 10;
        const auto result = kwtest::runTool(args, setup);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name << "\n" << result.out << result.err;
        // Both streams are searched, since check reports its problems on standard output and the
        // other commands may use standard error.
        EXPECT_TRUE(holds(result.out + result.err, withDir(c.said))) << c.name << "\n"
                                                                     << result.out << result.err;
    }
}

// The robot's own paths (keyswap.cfg, the templates) have no cut at 255
// characters: a robot directory of 244 characters, whose list, log and
// netmail lie elsewhere, works as check says it would.
TEST(ToolCheck, ARobotDirectoryOf244CharactersWorksAsCheckSays) {
    RobotDir robot;
    // These three move to the scratch root so that their own paths stay short. Only the paths
    // built from the robot directory then pass 255 characters: 244 plus the 12 of "/keyswap.cfg"
    // makes 256.
    const std::string netmail = robot.root / "netmail";
    const std::string list = robot.root / "passwords.lst";
    const std::string log = robot.root / "keywarden.log";
    std::filesystem::rename(robot.netmail, netmail);
    std::filesystem::rename(robot.list, list);
    // The configuration has to be changed while the directory still has its old name, because
    // setConfigLine works on the path the RobotDir was made with.
    robot.setConfigLine("NETMAIL", "NETMAIL=" + netmail);
    robot.setConfigLine("PASSWORD", "PASSWORD=" + list);
    robot.setConfigLine("LOG", "LOG=" + log);
    // Fills the name up with d to the exact length: a root path of 18 characters and the slash
    // leave 225. The root path must be shorter than 243 characters, or the unsigned subtraction
    // leaves no name or wraps around.
    const std::string deep =
        robot.root.path + "/" + std::string(244 - robot.root.path.size() - 1, 'd');
    ASSERT_EQ(deep.size(), 244u);
    // From here on the paths kept in robot for its directory, configuration and list are out of
    // date, so the rest uses deep and the variables above.
    std::filesystem::rename(robot.dir, deep);
    kwtest::RequestFields help;
    help.subject = "%HELP";
    // Point 1 addresses the request to the robot's own address, 2:5020/9.1.
    help.robotPoint = 1;
    const std::string request = kwtest::requestMessage(help);
    kwtest::writeFile(netmail + "/2.msg", request);

    // check comes before the run, while the request is still in the netmail directory, so its
    // verdict is about the state the run will meet.
    const auto check = kwtest::runTool({"check", deep});
    EXPECT_EQ(check.exitCode, 0) << check.out;
    EXPECT_TRUE(holds(check.out, "\nA run would work.\n")) << check.out;
    kwtest::CommandSetup setup;
    // The run starts outside its own directory, so it cannot reach its configuration and templates
    // by a short relative path.
    setup.workingDirectory = robot.root.path;
    setup.timeLimit = 10;
    const auto run = kwtest::runCommand({deep + "/keywarden"}, setup);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    const auto names = kwtest::fileNames(netmail);
    // One file must be left, and the assertion guards names[0] below.
    ASSERT_EQ(names.size(), 1u) << run.out;
    // The count alone would also fit a run that did nothing. Different bytes show that the request
    // was dealt with, which takes both the configuration and the help template from the long path.
    EXPECT_NE(kwtest::readFile(netmail + "/" + names[0]), request) << run.out;
}
