// SPDX-License-Identifier: MIT
#include "platform/runtime_failure.h"
#include "platform/temporary_files.h"
#include "security/security_list.h"
#include "support/host_faults.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <grp.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using Names = std::vector<std::string>;

namespace {

// Exercises the replacement of a list on a real file system, where the new bytes go to a temporary
// file beside the list that then takes over its name. Each test builds a scratch directory, calls
// the replacement and checks content, ownership, permission bits or the names left behind. Errors
// of single system calls are produced by injected faults, which stay set until cleared, and
// foreign ownership by a child process under another user id. Two more groups cover the removal of
// temporary files left by killed programs and the replacement that goes ahead only if the list is
// still the version read.
mode_t permissionsOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Uses lstat because stat would follow the link and describe its target. A path that does not
// exist gives false.
bool isSymbolicLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The two texts differ in length as well as in the password, so a truncated or mixed file equals
// neither of them.
const std::string oldList = "; links\r\n1:2/3.0 OLD\r\n";
const std::string newList = "; links\r\n1:2/3.0              NEW\r\n";

} // namespace

// The whole directory is compared, names beginning with a dot included, so a forgotten temporary
// file would show up here.
TEST(ListReplacement, ReplacesTheContentAndLeavesNoTemporaryFile) {
    kwtest::ScratchDir dir;
    const std::string listPath = dir / "passwords.lst";
    kwtest::writeFile(listPath, oldList);
    kw::replaceSecurityList(listPath, newList);
    EXPECT_EQ(kwtest::readFile(listPath), newList);
    EXPECT_EQ(kwtest::fileNames(dir.path), Names{"passwords.lst"});
}

// Taking over a name puts a new file under that name only; a second hard link would go on showing
// the old passwords. The replacement therefore refuses while the list has more than one link, and
// leaves both names on the old content.
TEST(ListReplacement, AListWithASecondHardLinkIsNotReplaced) {
    kwtest::ScratchDir dir;
    const std::string listPath = dir / "passwords.lst";
    const std::string otherName = dir / "binkd.passwords";
    kwtest::writeFile(listPath, oldList);
    ASSERT_EQ(::link(listPath.c_str(), otherName.c_str()), 0);
    try {
        kw::replaceSecurityList(listPath, newList);
        // Reached only when no exception was thrown, which would mean that the links were split.
        ADD_FAILURE() << "replaced";
    } catch (const kw::RuntimeFailure& failure) {
        EXPECT_EQ(failure.number, 5);
        EXPECT_EQ(failure.location, "keep links of " + listPath);
    }
    EXPECT_EQ(kwtest::readFile(listPath), oldList);
    EXPECT_EQ(kwtest::readFile(otherName), oldList);
    EXPECT_EQ(kwtest::fileNames(dir.path), (Names{"binkd.passwords", "passwords.lst"}));

    // With the second name gone the list is replaced as ever.
    ASSERT_EQ(::unlink(otherName.c_str()), 0);
    kw::replaceSecurityList(listPath, newList);
    EXPECT_EQ(kwtest::readFile(listPath), newList);
}

TEST(ListReplacement, KeepsThePermissionBitsOfTheList) {
    // A mask of 022 would turn a file created with 0666 into 0644, so the 0666 round passes only
    // if the bits are set explicitly after creation. The mask belongs to the whole process, hence
    // the restore at the end.
    const ::mode_t previousMask = ::umask(022);
    // The 0444 round shows that a read-only list can be replaced as well: taking over a name needs
    // write permission on the directory, not on the old file.
    for (const mode_t bits : {mode_t{0600}, mode_t{0640}, mode_t{0444}, mode_t{0666}}) {
        kwtest::ScratchDir dir;
        const std::string listPath = dir / "passwords.lst";
        kwtest::writeFile(listPath, oldList);
        ASSERT_EQ(::chmod(listPath.c_str(), bits), 0);
        kw::replaceSecurityList(listPath, newList);
        EXPECT_EQ(permissionsOf(listPath), bits) << std::oct << bits;
        EXPECT_EQ(kwtest::readFile(listPath), newList);
    }
    ::umask(previousMask);
}

// A new file belongs to the user who creates it, here root. Finding 1234 and 2345 afterwards
// proves that owner and group were handed over, and mode 0600 that the mailer's user alone can
// still read it. The ids need no accounts, since chown takes plain numbers.
TEST(ListReplacement, KeepsOwnerAndGroupWhereTheRobotMay) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another owner needs root (ListOwnersInUserNamespace "
                        "runs this test as root of a user namespace)";
    kwtest::ScratchDir dir;
    const std::string listPath = dir / "passwords.lst";
    kwtest::writeFile(listPath, oldList);
    // A list that belongs to the mailer's user, readable by it alone.
    ASSERT_EQ(::chown(listPath.c_str(), 1234, 2345), 0);
    ASSERT_EQ(::chmod(listPath.c_str(), 0600), 0);
    kw::replaceSecurityList(listPath, newList);
    struct stat info {};
    ASSERT_EQ(::stat(listPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 1234u);
    EXPECT_EQ(info.st_gid, 2345u);
    EXPECT_EQ(info.st_mode & 07777, mode_t{0600});
    EXPECT_EQ(kwtest::readFile(listPath), newList);
}

namespace {

// What the child reported. Besides 0 and the number of a RuntimeFailure, 99 means that it could
// not change its identity, 98 that it could not send the location, and -1 that there was no pipe
// or no normal exit.
struct ReplacementResult {
    int number = -1; // 0: replaced
    std::string location;
};

// Replaces the list in a child process that acts as another user, as a
// robot started by another account than the list's owner would.
ReplacementResult replaceAsUser(uid_t user, gid_t group, const std::vector<gid_t>& groups,
                                const std::string& listPath, const std::string& bytes) {
    int channel[2];
    if (::pipe(channel) != 0)
        return {};
    // The identity is changed in a child because setting the real, effective and saved user id
    // gives up root for good; the test process must stay root for the following cases.
    const pid_t child = ::fork();
    // The child leaves through _exit on every path shown here, so it neither returns into the test
    // loop nor flushes output buffers and runs exit handlers copied from the parent.
    if (child == 0) {
        ::close(channel[0]);
        // The order matters: groups and group id are set while the process is still root, because
        // after setresuid it would no longer have the right to change them.
        if (::setgroups(groups.size(), groups.data()) != 0 ||
            ::setresgid(group, group, group) != 0 || ::setresuid(user, user, user) != 0)
            ::_exit(99);
        int number = 0;
        std::string location;
        try {
            kw::replaceSecurityList(listPath, bytes);
        } catch (const kw::RuntimeFailure& failure) {
            // The exit status carries only the number, so the location text travels through the
            // pipe.
            number = failure.number;
            location = failure.location;
        }
        if (!location.empty() && ::write(channel[1], location.data(), location.size()) < 0)
            number = 98;
        ::_exit(number);
    }
    ::close(channel[1]);
    ReplacementResult result;
    char buffer[512];
    // read returns 0 once the child has ended, but only because the parent closed its own writing
    // end first; with that end open the loop would wait forever.
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        result.location.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit status, so it is reported as -1 and cannot pass for a
    // replacement.
    result.number = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace

// A robot without root cannot give the new file to the old owner, so the list would change hands.
// That is accepted only if the old owner keeps the same access through the group; otherwise the
// list stays as it was and the run gets an error.
TEST(ListReplacement, ARobotThatMayNotGiveTheOwnerBackReplacesOnlyWhenTheOwnerKeepsAccess) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root (ListOwnersInUserNamespace runs "
                        "this test as root of a user namespace)";
    constexpr uid_t robot = 65534;      // nobody
    constexpr gid_t robotGroup = 65534; // nogroup
    constexpr uid_t stranger = 54321;   // no account at all
    struct Case {
        std::string name;
        uid_t owner;
        gid_t group;
        mode_t mode;
        // Supplementary groups of the robot. A user may give its own file only to a group it
        // belongs to, so this decides whether the group can be restored.
        std::vector<gid_t> robotGroups;
        bool replaced;
        uid_t ownerAfter;
    };
    // With 0660 the group digit 6 equals the owner digit 6, so root, a member of group 0, can
    // still read and write a file now owned by 65534. With 0640 the group has only 4, and the
    // owner would lose the right to write. User 54321 is not in group 0 and would be left with the
    // last digit, 0.
    const Case cases[] = {
        {"the robot's own list", robot, robotGroup, 0600, {}, true, robot},
        {"group given back, owner in it, group bits as the owner's", 0, 0, 0660, {0}, true, robot},
        {"group given back, but its bits grant the owner less", 0, 0, 0640, {0}, false, 0},
        {"the robot may not give the group back", 0, 0, 0660, {}, false, 0},
        {"the owner is no member of the group", stranger, 0, 0660, {0}, false, stranger},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kwtest::ScratchDir dir;
        // The directory was made by root; without write permission for others, the robot could not
        // create its temporary file in it.
        ASSERT_EQ(::chmod(dir.path.c_str(), 0777), 0);
        const std::string listPath = dir / "passwords.lst";
        kwtest::writeFile(listPath, oldList);
        ASSERT_EQ(::chown(listPath.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(listPath.c_str(), c.mode), 0);

        const ReplacementResult result =
            replaceAsUser(robot, robotGroup, c.robotGroups, listPath, newList);
        struct stat info {};
        ASSERT_EQ(::stat(listPath.c_str(), &info), 0);
        // Mode and group must be the same whether or not the list was replaced. Only the owner may
        // differ, and only in a row that allows it.
        EXPECT_EQ(info.st_mode & 07777, c.mode);
        EXPECT_EQ(info.st_gid, c.group);
        EXPECT_EQ(info.st_uid, c.ownerAfter);
        if (c.replaced) {
            EXPECT_EQ(result.number, 0) << result.location;
            EXPECT_EQ(kwtest::readFile(listPath), newList);
        } else {
            EXPECT_EQ(result.number, kw::errorNumber::accessDenied);
            EXPECT_EQ(result.location, "keep owner of " + listPath);
            EXPECT_EQ(kwtest::readFile(listPath), oldList);
        }
        // Checked for refusals too: a temporary file already created must be gone when the error
        // arrives.
        EXPECT_EQ(kwtest::fileNames(dir.path), Names{"passwords.lst"});
    }
}

TEST(ListReplacement, NeverTouchesATemporaryFileItDidNotCreate) {
    kwtest::ScratchDir dir;
    const std::string listPath = dir / "passwords.lst";
    kwtest::writeFile(listPath, oldList);
    // Two names fit the pattern of the temporary files and one does not. Replacing a list may not
    // clean up any of them, since a matching name can belong to a run still at work.
    const Names others = {".keywarden-list-00000000.tmp", ".keywarden-list-5eed5eed.tmp",
                          "keyswap.tmp"};
    for (const std::string& name : others)
        kwtest::writeFile(dir / name, "another run's");
    // The first name drawn is taken: the creation is exclusive, another is drawn.
    kwtest::injectFault("create", ".keywarden-list-", 0, EEXIST);
    kw::replaceSecurityList(listPath, newList);
    EXPECT_EQ(kwtest::readFile(listPath), newList);
    for (const std::string& name : others)
        EXPECT_EQ(kwtest::readFile(dir / name), "another run's") << name;
    Names expected = others;
    expected.push_back("passwords.lst");
    // The comparison goes by position, so the expected names have to be in the sorted order of the
    // directory listing.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kwtest::fileNames(dir.path), expected);
}

// Reads the drawn names from the record of host calls, because the files themselves are gone when
// the replacement returns.
TEST(ListReplacement, TemporaryFileIsCreatedExclusivelyUnderARandomName) {
    kwtest::ScratchDir dir;
    const std::string listPath = dir / "passwords.lst";
    kwtest::writeFile(listPath, oldList);
    Names created;
    for (int k = 0; k < 3; ++k) {
        // Emptying the record in each round keeps earlier creations from being counted again;
        // three rounds must give exactly three names.
        kwtest::clearHostCalls();
        kw::replaceSecurityList(listPath, newList);
        for (const kwtest::HostCall& call : kwtest::hostCalls())
            if (call.operation == "create")
                created.push_back(call.path.substr(call.path.rfind('/') + 1));
    }
    // An ASSERT, because the comparisons below index the first three elements.
    ASSERT_EQ(created.size(), 3u);
    for (const std::string& name : created)
        EXPECT_TRUE(kw::isTemporaryName(name, kw::temporaryListStem)) << name;
    // Names carry eight hexadecimal digits, so with random draws two neighbours agree about once
    // in four billion runs.
    EXPECT_NE(created[0], created[1]);
    EXPECT_NE(created[1], created[2]);
}

// The cleanup follows the list's symbolic link and works in the directory of its target, where
// replacements put their temporary files. The directory that holds only the link is not searched,
// so a matching name there stays.
TEST(StaleListTemporaries, OnlyTheRobotsOwnPatternBesideTheListsTargetIsRemoved) {
    kwtest::ScratchDir dir;
    kwtest::makeDirectory(dir / "mailer");
    kwtest::makeDirectory(dir / "robot");
    kwtest::writeFile(dir / "mailer/mailer.cfg", oldList);
    ASSERT_EQ(::symlink("../mailer/mailer.cfg", (dir / "robot/passwords.cfg").c_str()), 0);
    // Near misses that must survive: seven digits instead of eight, a G that is no hexadecimal
    // digit, and a different stem.
    const Names kept = {"keyswap.tmp", ".keywarden-list-0000000.tmp",
                        ".keywarden-list-0000000G.tmp", ".keywarden-answer-01234567.tmp",
                        "mailer.cfg"};
    // The list itself is among the kept names only for the comparison at the end; writing it here
    // would overwrite its content.
    for (const std::string& name : kept)
        if (name != "mailer.cfg")
            kwtest::writeFile(dir / ("mailer/" + name), "kept");
    // Left by a killed run, a killed edit and a killed tally write.
    for (const char* name : {".keywarden-list-01234567.tmp", ".keywarden-edit-89abcdef.tmp",
                             ".keywarden-tally-0a1b2c3d.tmp"})
        kwtest::writeFile(dir / ("mailer/" + std::string(name)), "left by a killed program");
    kwtest::writeFile(dir / "robot/.keywarden-list-89abcdef.tmp", "not beside the target");
    kw::Report report;
    report.console.quiet = true;
    kw::removeStaleListTemporaries(dir / "robot/passwords.cfg", report);
    Names expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kwtest::fileNames(dir / "mailer"), expected);
    EXPECT_EQ(kwtest::fileNames(dir / "robot"),
              (Names{".keywarden-list-89abcdef.tmp", "passwords.cfg"}));
    // leftAlone is for matching names that could not be treated as temporary files. Removed files
    // and names outside the pattern do not appear in it.
    EXPECT_TRUE(report.leftAlone.empty());
    // A list that does not exist has no temporary files to remove.
    kw::removeStaleListTemporaries(dir / "robot/missing.cfg", report);
}

// A matching name is not enough for removal: a FIFO, a directory and a link, one for each stem,
// stay in place and their paths are reported.
TEST(StaleListTemporaries, WhatIsNoRegularFileUnderTheirNamesIsLeftAlone) {
    kwtest::ScratchDir dir;
    kwtest::writeFile(dir / "passwords.cfg", oldList);
    const std::string fifo = dir / ".keywarden-list-01234567.tmp";
    const std::string directory = dir / ".keywarden-edit-89abcdef.tmp";
    const std::string link = dir / ".keywarden-tally-0a1b2c3d.tmp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    kwtest::makeDirectory(directory);
    // The link points to a regular file, the list itself, so only a check of the link and not of
    // its target recognises it as something to leave alone.
    ASSERT_EQ(::symlink("passwords.cfg", link.c_str()), 0);
    kw::Report report;
    report.console.quiet = true;
    kw::removeStaleListTemporaries(dir / "passwords.cfg", report);
    // The second pass meets the same three names again; they are collected in a set, so each is
    // still reported once.
    kw::removeStaleListTemporaries(dir / "passwords.cfg", report);
    EXPECT_EQ(report.leftAlone, (std::set<std::string>{fifo, directory, link}));
    EXPECT_EQ(kwtest::fileNames(dir.path).size(), 4u);
}

TEST(ListReplacement, WorksInTheListsOwnDirectoryNotTheCurrentOne) {
    kwtest::ScratchDir dir;
    kwtest::makeDirectory(dir / "mailer");
    const std::string listPath = dir / "mailer/mailer.cfg";
    kwtest::writeFile(listPath, oldList);
    // The fault fires only for a creation inside mailer. Were the temporary file made elsewhere,
    // the call would succeed and the expected exception would be missing. The same directory is
    // needed because rename cannot move a file between file systems.
    kwtest::injectFault("create", "/mailer/.keywarden-list-", 0, EACCES);
    EXPECT_THROW(kw::replaceSecurityList(listPath, newList), kw::RuntimeFailure);
    kwtest::clearFaults();
    EXPECT_EQ(kwtest::readFile(listPath), oldList);
}

// Renaming onto the link's own path would turn the link into a regular file and leave the mailer
// reading the old target. The path is therefore resolved first, and the temporary file, the
// permission bits and the new name all concern the target.
TEST(ListReplacement, ListPathThatIsASymbolicLinkReplacesTheTargetAndKeepsTheLink) {
    kwtest::ScratchDir dir;
    kwtest::makeDirectory(dir / "mailer");
    kwtest::makeDirectory(dir / "robot");
    const std::string target = dir / "mailer/mailer.cfg";
    const std::string link = dir / "robot/passwords.cfg";
    kwtest::writeFile(target, oldList);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // A relative link is resolved from the directory it lies in, robot, and not from the current
    // directory of the process.
    ASSERT_EQ(::symlink("../mailer/mailer.cfg", link.c_str()), 0);

    kw::replaceSecurityList(link, newList);

    EXPECT_TRUE(isSymbolicLink(link));
    EXPECT_EQ(kwtest::readFile(target), newList);
    EXPECT_EQ(kwtest::readFile(link), newList);
    EXPECT_EQ(permissionsOf(target), mode_t{0640});
    EXPECT_EQ(kwtest::fileNames(dir / "mailer"), Names{"mailer.cfg"});
    EXPECT_EQ(kwtest::fileNames(dir / "robot"), Names{"passwords.cfg"});
}

// Replacing never creates a list: a wrong path ends in an error instead of a new file that no
// mailer reads.
TEST(ListReplacement, MissingListEndsTheRunAndCreatesNothing) {
    kwtest::ScratchDir dir;
    try {
        kw::replaceSecurityList(dir / "missing.lst", newList);
        ADD_FAILURE() << "a missing list must end the run";
    } catch (const kw::RuntimeFailure& failure) {
        EXPECT_EQ(failure.number, kw::errorNumber::fileNotFound);
    }
    EXPECT_TRUE(kwtest::fileNames(dir.path).empty());
}

TEST(ListReplacement, FailurePartWayLeavesTheOldListWholeAndNoTemporaryFile) {
    struct Case {
        const char* operation;
        const char* pathPart;
        int osError;
        int number;
    };
    // Each row lets one step of the replacement fail. The resulting number depends on the step and
    // not just on the system error: EIO gives writeFailed from fsync, accessDenied from stat and
    // readShort from getrandom.
    const Case cases[] = {
        {"create", ".keywarden-list-", EACCES, kw::errorNumber::accessDenied},
        {"write", ".keywarden-list-", ENOSPC, kw::errorNumber::writeFailed},
        {"fchown", ".keywarden-list-", EIO, kw::errorNumber::writeFailed},
        {"fchmod", ".keywarden-list-", EIO, kw::errorNumber::writeFailed},
        {"fsync", ".keywarden-list-", EIO, kw::errorNumber::writeFailed},
        {"close", ".keywarden-list-", EIO, kw::errorNumber::writeFailed},
        {"rename", "passwords.lst", EXDEV, kw::errorNumber::accessDenied},
        {"realpath", "passwords.lst", EACCES, kw::errorNumber::accessDenied},
        {"stat", "passwords.lst", EIO, kw::errorNumber::accessDenied},
        {"getrandom", "", EIO, kw::errorNumber::readShort},
    };
    for (const Case& c : cases) {
        kwtest::ScratchDir dir;
        const std::string listPath = dir / "passwords.lst";
        kwtest::writeFile(listPath, oldList);
        ASSERT_EQ(::chmod(listPath.c_str(), 0600), 0);
        kwtest::injectFault(c.operation, c.pathPart, 0, c.osError);
        try {
            kw::replaceSecurityList(listPath, newList);
            ADD_FAILURE() << c.operation << " failure must end the run";
        } catch (const kw::RuntimeFailure& failure) {
            EXPECT_EQ(failure.number, c.number) << c.operation;
        }
        // Faults are cleared before the checks, so that one that did not fire cannot disturb them
        // or the next row.
        kwtest::clearFaults();
        EXPECT_EQ(kwtest::readFile(listPath), oldList) << c.operation;
        EXPECT_EQ(permissionsOf(listPath), mode_t{0600}) << c.operation;
        EXPECT_EQ(kwtest::fileNames(dir.path), Names{"passwords.lst"}) << c.operation;
    }
}

// The directory is synced last, after the new list has its name. An exception from this step
// therefore does not mean that the old list is still there, unlike the failures in the table
// above.
TEST(ListReplacement, FailedDirectorySyncComesAfterTheListWasReplacedWhole) {
    kwtest::ScratchDir dir;
    const std::string listPath = dir / "passwords.lst";
    kwtest::writeFile(listPath, oldList);
    // The first sync on a path in the directory is the temporary file's own.
    kwtest::injectFault("fsync", std::filesystem::path(dir.path).filename().string(), 1, EIO);
    // The directory's name occurs both in the temporary file's path and in the directory's own, so
    // the count of 1 lets the first sync pass and makes the second fail.
    EXPECT_THROW(kw::replaceSecurityList(listPath, newList), kw::RuntimeFailure);
    kwtest::clearFaults();
    EXPECT_EQ(kwtest::readFile(listPath), newList);
    EXPECT_EQ(kwtest::fileNames(dir.path), Names{"passwords.lst"});
}

// A change made on the bytes of one version of the list replaces only that
// version: the new list is swapped in where the file system can swap names
// and the rename is used where it cannot; a failure of either leaves the
// old list whole.
TEST(ListReplacement, OnlyTheVersionTheChangeWasMadeOnIsReplaced) {
    struct Case {
        std::string name;
        std::string otherWriter; // what another program wrote meanwhile ("" nothing)
        std::string failingOperation;
        int osError;
        // Says which bytes the list holds afterwards, which is independent of failure: a row can
        // have the new list in place and still report an error.
        bool replaced;
        int failure; // the runtime error number, 0: none
    };
    // EINVAL from renameat2 means that names cannot be swapped here and leads to the plain rename,
    // while EXDEV counts as a real failure. In the last row the check fails after the swap, so the
    // list already holds the new bytes when the error is thrown.
    const std::vector<Case> cases = {
        {"the version read", "", "", 0, true, 0},
        {"changed meanwhile", "; links\r\n1:2/3.0 THEIRS\r\n", "", 0, false, 0},
        {"no swap on this file system", "", "renameat2", EINVAL, true, 0},
        {"no swap, changed meanwhile", "; theirs\r\n", "renameat2", EINVAL, false, 0},
        {"the swap fails", "", "renameat2", EXDEV, false, kw::errorNumber::accessDenied},
        {"the swap's check fails", "", "lstat", EIO, true, kw::errorNumber::accessDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kwtest::ScratchDir dir;
        const std::string listPath = dir / "passwords.lst";
        kwtest::writeFile(listPath, oldList);
        // Filled in by readWholeFile together with the bytes, and handed back later to tell
        // whether the list is still that version.
        kw::FileIdentity read;
        ASSERT_EQ(kw::readWholeFile(listPath, read), oldList);
        // The other program writes a copy and renames it over the list, so the path leads to a
        // different file and not just to different bytes in the same one.
        if (!c.otherWriter.empty()) {
            kwtest::writeFile(dir / "copy", c.otherWriter);
            ASSERT_EQ(::rename((dir / "copy").c_str(), listPath.c_str()), 0);
        }
        // For lstat the fault is aimed at the temporary name, because after a swap that is where
        // the displaced list lies; renameat2 is matched by the list's name.
        if (!c.failingOperation.empty())
            kwtest::injectFault(
                c.failingOperation,
                c.failingOperation == "lstat" ? ".keywarden-list-" : "passwords.lst", 0, c.osError);
        int failure = 0;
        bool replaced = false;
        try {
            replaced = kw::replaceSecurityListIfUnchanged(listPath, newList, read);
        } catch (const kw::RuntimeFailure& caught) {
            failure = caught.number;
        }
        kwtest::clearFaults();
        EXPECT_EQ(failure, c.failure);
        // The new bytes if replaced; otherwise the other program's bytes, or the old list if
        // nobody else wrote.
        const std::string expected =
            c.replaced ? newList : (c.otherWriter.empty() ? oldList : c.otherWriter);
        EXPECT_EQ(kwtest::readFile(listPath), expected);
        // After an exception there is no return value, and replaced still has its initial false,
        // so the result and the leftover names are checked only for calls that returned.
        if (failure == 0) {
            EXPECT_EQ(replaced, c.replaced);
            EXPECT_EQ(kwtest::fileNames(dir.path), Names{"passwords.lst"});
        }
    }
}
