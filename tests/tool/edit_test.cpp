// SPDX-License-Identifier: MIT
// keywarden-tool edit, run as the operator runs it: the real tool with a
// scripted editor (a shell script that changes the copy it is given).
#include "support/host_faults.h"
#include "support/tree_snapshot.h"
#include "tool/edit_command.h"
#include "tool/robot_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using kwtest::RobotDir;

namespace {

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct stat statusOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info;
}

// A robot directory and an editor script in it; edit runs with EDITOR set
// to the script and VISUAL empty.
struct EditFixture {
    // The script lies beside the robot directory, not in it, so its own files are left out when a
    // test counts the names in robot.dir. editor is built from robot.root and must stay declared
    // after robot.
    RobotDir robot;
    std::string editor = robot.root / "editor.sh";

    void writeEditor(const std::string& body) const {
        kwtest::writeFile(editor, "#!/bin/sh\n" + body);
        ::chmod(editor.c_str(), 0755);
    }
    kwtest::CommandResult edit(const std::string& input = "",
                               const std::string& visual = "") const {
        kwtest::CommandSetup setup;
        setup.input = input;
        setup.env = {{"EDITOR", editor}, {"VISUAL", visual}};
        return kwtest::runTool({"edit", robot.dir}, setup);
    }
    // Runs edit in the test's own process, where the host call operation on
    // a path holding pathPart fails with osError; returns its exit code.
    int editInProcessFailing(const char* operation, const char* pathPart, int osError) const {
        ::setenv("EDITOR", editor.c_str(), 1);
        ::unsetenv("VISUAL");
        kwtest::injectFault(operation, pathPart, 0, osError);
        kw::ToolOutput output;
        const int exitCode = kw::editList(output, robot.dir);
        kwtest::clearFaults();
        ::unsetenv("EDITOR");
        return exitCode;
    }
    // The names of the operator's copies beside the list.
    std::vector<std::string> editCopies() const {
        std::vector<std::string> copies;
        for (const std::string& name : kwtest::fileNames(robot.dir))
            if (name.starts_with(".keywarden-edit-"))
                copies.push_back(name);
        return copies;
    }
    // Runs edit, which must end with exitCode, say why on standard error and
    // leave every file as it was.
    void expectEditRefused(int exitCode, const std::string& why) const {
        const auto snapshot = kwtest::treeSnapshot(robot.root.path);
        const auto result = edit();
        EXPECT_EQ(result.exitCode, exitCode);
        EXPECT_TRUE(holds(result.err, why)) << result.err;
        EXPECT_EQ(kwtest::treeSnapshot(robot.root.path), snapshot);
    }
};

} // namespace

TEST(ToolEdit, AChangedCopyReplacesTheListKeepingItsMode) {
    EditFixture f;
    ::chmod(f.robot.list.c_str(), 0640);
    const ino_t before = statusOf(f.robot.list).st_ino;
    // The way vim writes by default: a new file renamed over the copy.
    f.writeEditor("printf '2:5020/2.0           OTHER\\n' | cat \"$1\" - > \"$1.new\"\n"
                  "mv \"$1.new\" \"$1\"\n");
    // The script's rename gives the copy a new inode, so edit has to read the copy by its name
    // again; a descriptor opened before the editor ran would still show the old text.
    const auto result = f.edit();
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(kwtest::readFile(f.robot.list),
              "2:5020/1.0           SECRET\n2:5020/2.0           OTHER\n");
    const struct stat after = statusOf(f.robot.list);
    EXPECT_NE(after.st_ino, before) << "the list is replaced whole, not written in place";
    // 07777 drops the file type bits. RobotDir gives the list 0600, so 0640 shows that the mode is
    // taken from the list as it was.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, ::geteuid());
    EXPECT_TRUE(holds(result.out, "is replaced")) << result.out;
    // Nothing of the edit stays beside the list.
    EXPECT_EQ(kwtest::fileNames(f.robot.dir).size(), 9u);
}

// The editor works on the caller's terminal: it runs in the process group
// the terminal has in its foreground, as the tool itself does.
TEST(ToolEdit, TheEditorRunsInTheTerminalsForegroundGroup) {
    EditFixture f;
    // /proc/PID/stat: pid (comm) state ppid pgrp session tty_nr tpgid ...
    f.writeEditor("read pid comm state ppid pgrp session tty tpgid rest < /proc/$$/stat\n"
                  "echo \"$pgrp $tpgid\" > \"$0.groups\"\n");
    kwtest::CommandSetup setup;
    setup.env = {{"EDITOR", f.editor}, {"VISUAL", ""}};
    const auto result = kwtest::runOnTerminal({KEYWARDEN_TOOL_BINARY, "edit", f.robot.dir}, setup);
    EXPECT_EQ(result.exitCode, 0) << result.out;
    const std::string groups = kwtest::readFile(f.editor + ".groups");
    const std::size_t space = groups.find(' ');
    ASSERT_NE(space, std::string::npos) << groups;
    EXPECT_EQ(groups.substr(0, space) + "\n", groups.substr(space + 1)) << groups;
}

TEST(ToolEdit, AnUnchangedCopyChangesNothing) {
    EditFixture f;
    f.writeEditor("exit 0\n");
    const auto snapshot = kwtest::treeSnapshot(f.robot.root.path);
    // A rewrite with the same bytes would leave the same text; the inode shows that no new file
    // was put in its place.
    const ino_t before = statusOf(f.robot.list).st_ino;
    const auto result = f.edit();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(holds(result.out, "is unchanged")) << result.out;
    EXPECT_EQ(statusOf(f.robot.list).st_ino, before);
    EXPECT_EQ(kwtest::treeSnapshot(f.robot.root.path), snapshot);
}

TEST(ToolEdit, VisualComesBeforeEditorAndMayCarryOptions) {
    EditFixture f;
    f.writeEditor("exit 1\n"); // must not run
    const std::string visual = f.robot.root / "visual.sh";
    // The copy comes after the options from VISUAL: for "visual.sh -n" the script must see -n as
    // $1 and the copy as $2. If the option were lost, the script would end with 9.
    kwtest::writeFile(visual, "#!/bin/sh\n[ \"$1\" = -n ] || exit 9\n"
                              "printf '2:5020/3.0           THIRD\\n' >> \"$2\"\n");
    ::chmod(visual.c_str(), 0755);
    const auto result = f.edit("", visual + " -n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(holds(kwtest::readFile(f.robot.list), "2:5020/3.0           THIRD\n"));
}

TEST(ToolEdit, AProblemAsksToEditAgain) {
    struct Case {
        std::string name;
        std::string input;
        int exitCode;
        std::string list; // afterwards
    };
    const std::string original = "2:5020/1.0           SECRET\n";
    const std::vector<Case> cases = {
        // First a tab where the robot needs a space, then mended.
        {"yes, then mended", "y\n", 0, original + "2:5020/2.0 OTHER\n"},
        {"an unclear answer is asked again", "maybe\nY\n", 0, original + "2:5020/2.0 OTHER\n"},
        {"no", "n\n", 1, original},
        {"end of input", "", 1, original},
    };
    for (const Case& c : cases) {
        EditFixture f;
        // The counter file is named after the script. On the first call it is missing, so count is
        // 0 and a line with a tab is appended; on the second call count is 1 and sed turns the tab
        // into a space. The answers "maybe" and "Y" thus make two questions but one further edit,
        // and the list gets "2:5020/2.0 OTHER". Each case has its own fixture, or the counter
        // would carry over.
        f.writeEditor("count=$(cat \"$0.count\" 2>/dev/null || echo 0)\n"
                      "echo $((count + 1)) > \"$0.count\"\n"
                      "if [ \"$count\" = 0 ]; then printf '2:5020/2.0\\tOTHER\\n' >> \"$1\";\n"
                      "else sed -i 's/\\t/ /' \"$1\"; fi\n");
        const auto result = f.edit(c.input);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name << "\n" << result.out << result.err;
        EXPECT_TRUE(holds(result.out, "problem: " + f.robot.list + " line 2: a tab"))
            << c.name << "\n"
            << result.out;
        EXPECT_TRUE(holds(result.err, "edit again? [y/n] ")) << c.name;
        EXPECT_EQ(kwtest::readFile(f.robot.list), c.list) << c.name;
        EXPECT_EQ(kwtest::fileNames(f.robot.dir).size(), 9u) << c.name;
    }
}

TEST(ToolEdit, AFailedEditorChangesNothing) {
    EditFixture f;
    // The copy is changed before the script fails, so the exit code alone has to keep the change
    // out of the list.
    f.writeEditor("echo gone > \"$1\"\nexit 3\n");
    f.expectEditRefused(1, "ended with exit code 3; the list is unchanged");
}

TEST(ToolEdit, ARunStartedDuringTheEditEndsWith75) {
    EditFixture f;
    f.robot.appendConfig("LOCK_WAIT=0\r\n");           // no wait: the lock is held throughout
    kwtest::writeFile(f.robot.netmail + "/1.msg", ""); // would be reported if a run worked
    f.writeEditor("\"" + f.robot.dir + "/keywarden\" > /dev/null; echo $? > \"$0.rc\"\n");
    const auto result = f.edit();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(kwtest::readFile(f.editor + ".rc"), "75\n");
    EXPECT_FALSE(kwtest::exists(f.robot.log)) << "the run went on";
}

TEST(ToolEdit, WhileARunHoldsTheLocksEditEndsWith75) {
    EditFixture f;
    f.robot.appendConfig("LOCK_WAIT=0\r\n"); // no wait: the lock is held throughout
    f.writeEditor("echo edited >> \"$1\"\n");
    const int held = ::open(f.robot.dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    f.expectEditRefused(75, "is working; try again");
    ::close(held);
}

// A run that ends within LOCK_WAIT is waited for, as a run waits.
TEST(ToolEdit, WaitsForARunThatEndsWithinTheLockWait) {
    EditFixture f;
    f.robot.appendConfig("LOCK_WAIT=5\r\n");
    f.writeEditor("echo '2:5020/2.0 OTHER' >> \"$1\"\n");
    const int held = ::open(f.robot.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    std::thread release([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::close(held);
    });
    const auto result = f.edit();
    release.join();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(holds(kwtest::readFile(f.robot.list), "2:5020/2.0 OTHER"));
}

TEST(ToolEdit, AListChangedByAnotherProgramMeanwhileIsLeftAsItIs) {
    EditFixture f;
    f.writeEditor("echo '2:5020/2.0 MINE' >> \"$1\"\n"
                  "echo '2:5020/3.0 THEIRS' >> \"" +
                  f.robot.list + "\"\n");
    const auto result = f.edit();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(kwtest::readFile(f.robot.list), "2:5020/1.0           SECRET\n2:5020/3.0 THEIRS\n");
    EXPECT_TRUE(holds(result.err, "your edited copy is ")) << result.err;
    std::string copy = result.err.substr(result.err.find("copy is ") + 8);
    copy.pop_back();
    EXPECT_TRUE(holds(kwtest::readFile(copy), "2:5020/2.0 MINE"));
    // A copy kept for the operator is no leftover of a killed edit: the next
    // run leaves it.
    EXPECT_TRUE(copy.ends_with(".kept")) << copy;
    kwtest::CommandSetup setup;
    setup.workingDirectory = f.robot.root.path;
    EXPECT_EQ(kwtest::runCommand({f.robot.dir + "/keywarden"}, setup).exitCode, 0);
    EXPECT_TRUE(kwtest::exists(copy));
}

TEST(ToolEdit, AHardLinkedListIsRefusedBeforeAnythingIsEdited) {
    EditFixture f;
    f.writeEditor("echo '2:5020/2.0 OTHER' >> \"$1\"\n");
    // Renaming a new file over the list would leave the second name on the old inode with the old
    // passwords. The count of 2 is the list and this link.
    ASSERT_EQ(::link(f.robot.list.c_str(), (f.robot.root / "binkd-passwords").c_str()), 0);
    f.expectEditRefused(1, "has 2 hard links");
}

// In the test's own process, where a host call can be made to fail.
TEST(ToolEdit, AFailedReplacementKeepsTheEditedCopy) {
    EditFixture f;
    f.writeEditor("echo '2:5020/2.0 OTHER' >> \"$1\"\n");
    const int exitCode = f.editInProcessFailing("renameat2", ".keywarden-list-", EIO);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(kwtest::readFile(f.robot.list), "2:5020/1.0           SECRET\n");
    const std::vector<std::string> copies = f.editCopies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(holds(kwtest::readFile(f.robot.dir + "/" + copies[0]), "2:5020/2.0 OTHER"));
}

// An editor that cannot be waited for may have saved the copy all the same:
// the list stays, the copy is kept for the operator.
TEST(ToolEdit, AnEditorLostFromSightKeepsTheCopy) {
    EditFixture f;
    // It writes nothing: it may still run when the wait fails.
    f.writeEditor("exit 0\n");
    const int exitCode = f.editInProcessFailing("waitpid", "pid", ECHILD);
    // The editor is still this process's child: reaped here.
    while (::waitpid(-1, nullptr, 0) > 0) {
    }
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(kwtest::readFile(f.robot.list), "2:5020/1.0           SECRET\n");
    const std::vector<std::string> copies = f.editCopies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(copies[0].ends_with(".kept")) << copies[0];
    EXPECT_EQ(kwtest::readFile(f.robot.dir + "/" + copies[0]), "2:5020/1.0           SECRET\n");
}

// Standard input that cannot be read is no answer: edit asks once and
// leaves the list as it was, instead of asking again for ever.
TEST(ToolEdit, UnreadableInputAnswersNo) {
    EditFixture f;
    // This script adds a tab on each call, so editing again could not mend the list and the
    // question would come back each time.
    f.writeEditor("printf '2:5020/2.0\\tOTHER\\n' >> \"$1\"\n");
    ::setenv("EDITOR", f.editor.c_str(), 1);
    ::unsetenv("VISUAL");
    const std::string errPath = f.robot.root / "stderr";
    const int errFile = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(errFile, 0);
    // Standard input ends after the failed reads, so that the test ends
    // either way.
    const int savedInput = ::dup(STDIN_FILENO);
    const int noInput = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(noInput, 0);
    ::dup2(noInput, STDIN_FILENO);
    ::close(noInput);
    // More than one failed read is lined up, so that an edit which took a failure for an unclear
    // answer would ask again and be counted.
    for (int k = 0; k < 20; ++k)
        kwtest::injectFault("read", "fd 0", 0, EIO);
    kw::ToolOutput output;
    output.err.descriptor = errFile;
    output.err.charset = kw::ConsoleCharset::Bytes;
    const int exitCode = kw::editList(output, f.robot.dir);
    // Faults, standard input and EDITOR belong to the whole process, so they are put back before
    // the first check.
    kwtest::clearFaults();
    ::dup2(savedInput, STDIN_FILENO);
    ::close(savedInput);
    ::close(errFile);
    ::unsetenv("EDITOR");
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(kwtest::readFile(f.robot.list), "2:5020/1.0           SECRET\n");
    const std::string err = kwtest::readFile(errPath);
    std::size_t asked = 0;
    for (std::size_t at = err.find("edit again?"); at != std::string::npos;
         at = err.find("edit again?", at + 1))
        ++asked;
    EXPECT_EQ(asked, 1u) << err;
    EXPECT_EQ(kwtest::fileNames(f.robot.dir).size(), 9u);
}

// A changed list is followed by AFTER_CHANGE, as after a run's change, so the
// mailer reads it at once; an unchanged copy runs nothing. A failed command
// leaves the change standing and the reload due for the next run.
TEST(ToolEdit, AChangeRunsAfterChangeAndAFailureLeavesTheReloadDue) {
    struct Case {
        std::string editorBody;
        std::string command;
        int exitCode;
        bool commandRan;
        bool markerStays;
    };
    const std::string append = "printf '2:5020/2.0           OTHER\\n' >> \"$1\"\n";
    // Exit code 3 of the command becomes 1 for edit, while the list keeps OTHER and the marker
    // stays. With "exit 0" as the editor there is no change, so neither ran.txt nor the marker
    // appears.
    const std::vector<Case> cases = {
        {append, "echo ran >> ran.txt", 0, true, false},
        {append, "echo ran >> ran.txt; exit 3", 1, true, true},
        {"exit 0\n", "echo ran >> ran.txt", 0, false, false},
    };
    for (const Case& c : cases) {
        EditFixture f;
        // The command changes to the scratch root first, so ran.txt lands in a known place
        // whatever directory it is started in, and outside the robot directory.
        f.robot.appendConfig("AFTER_CHANGE=cd '" + f.robot.root.path + "' && " + c.command + "\n");
        f.writeEditor(c.editorBody);
        const auto result = f.edit();
        SCOPED_TRACE(c.editorBody + " / " + c.command);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        EXPECT_EQ(kwtest::exists(f.robot.root / "ran.txt"), c.commandRan);
        EXPECT_EQ(kwtest::exists(f.robot.dir + "/.keywarden-reload-due"), c.markerStays);
        if (c.commandRan) {
            EXPECT_TRUE(holds(result.out, "Running AFTER_CHANGE")) << result.out;
        }
        if (c.editorBody == append) {
            EXPECT_TRUE(holds(kwtest::readFile(f.robot.list), "OTHER"));
        }
    }
}
