// SPDX-License-Identifier: MIT
#include "support/tree_snapshot.h"
#include "tool/robot_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

// Runs the tool's init command in scratch directories and judges it by exit code, printed text and
// what is left on disk. The expected codes are 0 for success, 1 when something already on disk
// stands in the way, and 64 when the command line itself is refused. After a refusal the tests
// also look at the tree, because init has to decide before it writes. Several successful cases go
// on to the check command, and two start the robot through the new directory's keywarden link, so
// the generated files are tested in use as well as by their text.
bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

mode_t modeOf(const std::string& path) {
    // Zeroed first, so that a failed stat gives mode 0 instead of stray stack bytes.
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Drops the file type bits and keeps the permissions with setuid, setgid and sticky: 0100640
    // becomes 0640.
    return info.st_mode & 07777;
}

} // namespace

TEST(ToolInit, CreatesAWorkingRobotDirectory) {
    kwtest::ScratchDir root;
    // Neither new nor new/robot exists yet, so init has to create the parent too.
    const std::string dir = root / "new/robot";
    const auto result = kwtest::runTool({"init", "--address", "2:5020/9.7", dir});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The whole listing is compared, so a file too many fails as well as a missing one.
    // keywarden.log is absent here; it is expected only after the robot has run.
    EXPECT_EQ(kwtest::fileNames(dir),
              (std::vector<std::string>{"badaddr.txt", "badpass.txt", "help.txt", "keyswap.cfg",
                                        "keywarden", "netmail", "newaddr.txt", "ok.txt",
                                        "passwords.lst"}));
    // read_symlink gives the link's own text without following it, so the link must hold the full
    // canonical path of the binary, not a relative one.
    EXPECT_EQ(std::filesystem::read_symlink(dir + "/keywarden").string(),
              std::filesystem::canonical(KEYWARDEN_BINARY).string());
    // No entry; a comment line whose LF the robot's lines then follow.
    const std::string list = kwtest::readFile(dir + "/passwords.lst");
    EXPECT_EQ(list.substr(0, 2), "; ");
    EXPECT_EQ(list.find('\r'), std::string::npos);
    // The first LF is also the last character, so the list is exactly one line. An empty list
    // would pass here, with npos on both sides, but it already fails the check for the leading ";
    // ".
    EXPECT_EQ(list.find('\n'), list.size() - 1);
    // Masks out the owner's bits: 0600 leaves 0, while 0640 would leave 0040 and fail.
    EXPECT_EQ(modeOf(dir + "/passwords.lst") & 0077, 0u) << "only the owner reads the list";
    // The robot's user and the mailer's group, nobody else (unless the umask
    // takes more away).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The umask can only be read by setting it, hence the two calls above. The tool inherits the
    // same mask: 022 leaves 0750, 077 leaves 0700.
    EXPECT_EQ(modeOf(dir), 0750 & ~mask);
    EXPECT_EQ(modeOf(dir + "/netmail"), 0750 & ~mask);
    const std::string config = kwtest::readFile(dir + "/keyswap.cfg");
    // The line ends on both sides make this match a whole line, so a commented-out or longer
    // setting does not count.
    EXPECT_TRUE(holds(config, "\nROBOT_ADDRESS=2,2:5020/9.7\n"));
    EXPECT_TRUE(holds(config, "\nNETMAIL=" + dir + "/netmail\n"));
    EXPECT_TRUE(holds(config, "\nCFG_TYPE=MAIL\n"));
    // Every key is explained by a comment before it is set.
    for (const char* key : {"NETMAIL", "PASSWORD", "CFG_TYPE", "ROBOT_ADDRESS", "ANSWER_NAME",
                            "ORIGIN", "HELP_ANSWER", "OK_ANSWER", "BAD_ADDRESS", "BAD_PASSWORD",
                            "NEW_ADDRESS", "ADD_NEW", "LOG", "ROBOT_IN", "PASSWORD_MAX_LENGTH"})
        EXPECT_TRUE(holds(config, std::string("; ") + key)) << key;
    EXPECT_FALSE(kwtest::readFile(dir + "/help.txt").empty());

    const auto check = kwtest::runTool({"check", dir});
    EXPECT_EQ(check.exitCode, 0) << check.out;
    // The link runs the robot in its directory.
    const auto run = kwtest::runCommand({dir + "/keywarden"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(kwtest::exists(dir + "/keywarden.log"));
}

TEST(ToolInit, AGivenNetmailDirectoryIsCreatedOnlyWhenMissingAndSaidSo) {
    kwtest::ScratchDir root;
    const auto created = kwtest::runTool({"init", "--netmail", root / "spool/netmail", root / "a"});
    ASSERT_EQ(created.exitCode, 0) << created.err;
    EXPECT_TRUE(std::filesystem::is_directory(root / "spool/netmail"));
    // The / binds tighter than the +, so the path is joined first and the message is built around
    // it.
    EXPECT_TRUE(holds(created.out, "created " + root / "spool/netmail" +
                                       " (the netmail directory, missing until now)\n"))
        << created.out;
    // With --netmail given, the default netmail directory inside the robot's own must not appear
    // as well.
    EXPECT_FALSE(kwtest::exists(root / "a/netmail"));
    EXPECT_TRUE(holds(kwtest::readFile(root / "a/keyswap.cfg"),
                      "\nNETMAIL=" + root.path + "/spool/netmail\n"));
    EXPECT_EQ(kwtest::runTool({"check", root / "a"}).exitCode, 0);

    // An existing one is named and left as it is.
    kwtest::writeFile(root / "spool/netmail/1.msg", "");
    const auto named = kwtest::runTool({"init", "--netmail", root / "spool/netmail", root / "b"});
    ASSERT_EQ(named.exitCode, 0) << named.err;
    // The remark belongs to a directory init has created; for an existing one its wording must be
    // missing from the output.
    EXPECT_FALSE(holds(named.out, "netmail directory")) << named.out;
    EXPECT_EQ(kwtest::fileNames(root / "spool/netmail"), std::vector<std::string>{"1.msg"});

    // A file in its place is refused before anything is written.
    kwtest::writeFile(root / "file", "x");
    const auto refused = kwtest::runTool({"init", "--netmail", root / "file", root / "c"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(holds(refused.err, "exists and is no directory")) << refused.err;
    EXPECT_FALSE(kwtest::exists(root / "c"));
}

TEST(ToolInit, TheTextsSayWhatTheRobotAndTheLinkDo) {
    kwtest::ScratchDir root;
    ASSERT_EQ(kwtest::runTool({"init", root / "robot"}).exitCode, 0);
    const std::string config = kwtest::readFile(root / "robot/keyswap.cfg");
    // The expected pieces contain the line breaks and comment signs of the generated text, so
    // rewrapping a template breaks these checks even when its words stay the same.
    EXPECT_TRUE(holds(config, "Each answer is written whole before\n; its request is deleted"));
    EXPECT_TRUE(holds(config, "leaves the request in place for the next run"));
    EXPECT_FALSE(holds(config, "after\n; the request was deleted"));
    // A link refused with one password tries the other; the accepted one is
    // current.
    const std::string help = kwtest::readFile(root / "robot/help.txt");
    EXPECT_TRUE(
        holds(help, "when a session is\nrefused with one password, call again with the other"))
        << help;
    EXPECT_TRUE(holds(help, "The password\nour mailer accepts is the current one")) << help;
    EXPECT_TRUE(holds(kwtest::readFile(root / "robot/ok.txt"), "keep your mailer on it"));
    const std::string bad = kwtest::readFile(root / "robot/badpass.txt");
    EXPECT_TRUE(holds(bad, "Bad password: "));
    EXPECT_TRUE(holds(bad, "Keep your mailer on your old password"));
}

TEST(ToolInit, NeverOverwritesAndWritesNothingWhenANameIsTaken) {
    // One name of each sort: the configuration, an answer text, the password list and the link.
    // Every round gets a fresh root, so one taken name cannot hide another.
    for (const std::string taken : {"keyswap.cfg", "ok.txt", "passwords.lst", "keywarden"}) {
        kwtest::ScratchDir root;
        const std::string dir = root / "robot";
        kwtest::makeDirectory(dir);
        kwtest::writeFile(dir + "/" + taken, "mine\n");
        // Taken from the root, not from dir, so a change beside the robot directory would show
        // too.
        const auto before = kwtest::treeSnapshot(root.path);
        const auto result = kwtest::runTool({"init", dir});
        EXPECT_EQ(result.exitCode, 1) << taken;
        EXPECT_TRUE(holds(result.err, dir + "/" + taken + " exists")) << taken << result.err;
        EXPECT_TRUE(holds(result.err, "nothing written")) << taken;
        EXPECT_EQ(kwtest::treeSnapshot(root.path), before) << taken;
    }
}

TEST(ToolInit, ADirectoryNameTakenByAFileIsRefused) {
    kwtest::ScratchDir root;
    kwtest::writeFile(root / "robot", "a file");
    const auto result = kwtest::runTool({"init", root / "robot"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(holds(result.err, root / "robot" + " exists and is no directory")) << result.err;
    EXPECT_EQ(kwtest::readFile(root / "robot"), "a file");
}

TEST(ToolInit, BadCommandLinesAreUsageErrors) {
    kwtest::ScratchDir root;
    // In order: no directory, two directories, an address without a node, an option without its
    // value, and an unknown option.
    const std::vector<std::vector<std::string>> lines = {
        {"init"},
        {"init", root / "a", root / "b"},
        {"init", "--address", "2:5020", root / "a"},
        {"init", "--address"},
        {"init", "--force", root / "a"},
    };
    for (const auto& args : lines) {
        const auto result = kwtest::runTool(args);
        EXPECT_EQ(result.exitCode, 64) << args.back();
        EXPECT_TRUE(holds(result.err, "keywarden-tool: init: ")) << result.err;
    }
    // Four of the lines name this directory, and none may have created it before the error was
    // found.
    EXPECT_FALSE(kwtest::exists(root / "a"));
}

// keyswap.cfg could not name such a directory as it was given: the robot
// trims the value, ends the line at a line end, cuts it at 255 characters.
TEST(ToolInit, APathTheConfigurationCannotHoldIsRefused) {
    kwtest::ScratchDir root;
    // The name fills the path up to 241 characters, slash included. With /netmail below it that is
    // 249, and NETMAIL= in front makes a line of 257, beyond the 255 the robot reads.
    const std::string deep = root / std::string(240 - root.path.size(), 'd');
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    // The second case would smuggle a LOG setting in as a line of its own. The last path varies
    // with the scratch directory, so its named part is empty and only the opening quote is looked
    // for.
    const std::vector<Case> cases = {
        {{"init", "--netmail", root / "spool ", root / "a"}, root / "spool "},
        {{"init", "--netmail", root / "spool\nLOG=x", root / "a"}, root / "spool\nLOG=x"},
        {{"init", root / "robot\t"}, root / "robot\t"},
        {{"init", root / "robot\r"}, root / "robot\r"},
        {{"init", deep}, deep},
        {{"init", "--netmail", root / std::string(248, 'n'), root / "a"}, ""},
    };
    for (const Case& c : cases) {
        const auto result = kwtest::runTool(c.args);
        EXPECT_EQ(result.exitCode, 64) << c.args.back();
        EXPECT_TRUE(holds(result.err, "cannot be written into keyswap.cfg")) << result.err;
        EXPECT_TRUE(holds(result.err, "'" + c.named)) << result.err;
    }
    EXPECT_EQ(kwtest::fileNames(root.path), std::vector<std::string>{});
    // What fits is taken as given: a blank inside, the longest path.
    const std::string longest = root / std::string(232 - root.path.size() - 1, 'r');
    // The longest path has 232 characters, so its NETMAIL line takes 8 + 232 + 8 = 248 and stays
    // within 255.
    for (const std::string& dir : {root / "my robot", longest}) {
        const auto result = kwtest::runTool({"init", dir});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(kwtest::runTool({"check", dir}).exitCode, 0) << dir;
    }
}

TEST(ToolInit, TheRobotAddsNodesToTheNewListWithLfLineEnds) {
    kwtest::ScratchDir root;
    const std::string dir = root / "robot";
    ASSERT_EQ(kwtest::runTool({"init", dir}).exitCode, 0);
    const std::string config = kwtest::readFile(dir + "/keyswap.cfg");
    // Appending relies on the generated file ending with a line end; otherwise the setting would
    // run on from the last line.
    kwtest::writeFile(dir + "/keyswap.cfg", config + "ADD_NEW=yes\n");
    const std::string before = kwtest::readFile(dir + "/passwords.lst");
    // 2:5020/7 is not in the list, which has no entry yet, so the robot must add it rather than
    // change a password.
    ASSERT_EQ(kwtest::runTool({"request", "--from", "2:5020/7", "--to", "2:5020/9.1", "--subject",
                               "join", dir + "/netmail"})
                  .exitCode,
              0);
    ASSERT_EQ(kwtest::runCommand({dir + "/keywarden"}).exitCode, 0);
    // binkd takes a CR as part of the password: the new line ends with LF.
    EXPECT_EQ(kwtest::readFile(dir + "/passwords.lst"), before + "2:5020/7.0           JOIN\n");
    EXPECT_EQ(kwtest::runTool({"check", dir}).exitCode, 0);
}
