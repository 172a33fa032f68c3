// SPDX-License-Identifier: MIT
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/runtime_failure.h"
#include "platform/temporary_files.h"
#include "support/host_faults.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <unistd.h>

using kwtest::ScratchDir;

namespace {

// Runs the file layer against a real scratch directory: error numbers, appending, renaming,
// swapping, listing message files and staging. Most failure cases hand a lambda to failureOf,
// which returns the RuntimeFailure it threw, or one with number 0 when nothing was thrown, so that
// a missing failure shows up as a wrong number. Errors that are hard to provoke are set with
// injectFault just before the operation, and clearFaults follows before the files are looked at
// again.
kw::RuntimeFailure failureOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const kw::RuntimeFailure& failure) {
        return failure;
    }
    return kw::RuntimeFailure{0, "no failure"};
}

} // namespace

TEST(RuntimeErrorNumbers, MapHostErrorsToTheRobotsNumbers) {
    ScratchDir dir;
    struct Case {
        int osError;
        std::string path;
        kw::OperationKind kind;
        int expected;
    };
    // The errno alone does not settle the number. ENOENT gives 2 for missing.cfg, whose directory
    // exists, but 3 for nodir/missing.cfg, whose directory does not. EIO gives 101 for a write and
    // 100 for a read, so the kind of operation counts as well.
    const Case cases[] = {
        {ENOENT, dir / "missing.cfg", kw::OperationKind::Open, 2},
        {ENOENT, dir / "nodir/missing.cfg", kw::OperationKind::Open, 3},
        {ENOTDIR, dir / "x", kw::OperationKind::Open, 3},
        {EACCES, dir / "x", kw::OperationKind::Open, 5},
        {EPERM, dir / "x", kw::OperationKind::Other, 5},
        {EROFS, dir / "x", kw::OperationKind::Write, 5},
        {EISDIR, dir / "x", kw::OperationKind::Open, 5},
        {ENOSPC, dir / "x", kw::OperationKind::Write, 101},
        {ENOSPC, dir / "x", kw::OperationKind::Open, 101}, // a creation on a full disk
        {EDQUOT, dir / "x", kw::OperationKind::Open, 101},
        {EIO, dir / "x", kw::OperationKind::Write, 101},
        {EIO, dir / "x", kw::OperationKind::Read, 100},
        {ENOMEM, dir / "x", kw::OperationKind::Read, 203},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kw::runtimeErrorNumber(c.osError, c.path, c.kind), c.expected)
            << "errno " << c.osError << " on " << c.path;
}

TEST(Files, ReadFailuresNameOperationAndPath) {
    ScratchDir dir;
    const auto missing = failureOf([&] { kw::readWholeFile(dir / "keyswap.cfg"); });
    EXPECT_EQ(missing.number, 2);
    EXPECT_EQ(kw::runtimeErrorLine(missing),
              "Runtime error 2 at open " + (dir / "keyswap.cfg") + ".");
    EXPECT_EQ(failureOf([&] { kw::readWholeFile(dir / "no/keyswap.cfg"); }).number, 3);
    // The path exists but is a directory, which gives 5 and not one of the two numbers for a
    // missing path.
    EXPECT_EQ(failureOf([&] { kw::readWholeFile(dir.path); }).number, 5);
}

TEST(Files, ARuntimeErrorLineShowsControlBytesOfItsLocationAsQuestionMarks) {
    // 0x1B and 0x7F each turn into one question mark, while the printable rest of the escape
    // sequence, "[31m", stays.
    const kw::RuntimeFailure failure{2, "open /srv/\x1b[31mred\x7f.txt"};
    EXPECT_EQ(kw::runtimeErrorLine(failure), "Runtime error 2 at open /srv/?[31mred?.txt.");
}

TEST(Files, AppendCutsBeforeTheFirstEndOfTextAmongTheLast128Bytes) {
    ScratchDir dir;
    struct Case {
        std::string before;
        std::string expected;
    };
    // With 200 letters behind it, a leading 0x1A is the 201st byte from the end and lies outside
    // the 128 bytes. In front of "tail" it is the 5th from the end and is found.
    const std::string longText(200, 'a');
    // Where several 0x1A stand at the end, the first one decides and the others go with it. In the
    // last case "tail" goes too, since everything from the 0x1A on is cut.
    const Case cases[] = {
        {"line\r\n\x1A", "line\r\nNEW"},
        {"line\r\n\x1A\x1A\x1A", "line\r\nNEW"},
        {"line\r\n", "line\r\nNEW"},
        // A 0x1A further back than 128 bytes from the end stays.
        {"\x1A" + longText, "\x1A" + longText + "NEW"},
        {longText + "\x1A" + "tail", longText + "NEW"},
    };
    for (const Case& c : cases) {
        const std::string path = dir / "list.txt";
        kwtest::writeFile(path, c.before);
        kw::OutputFile file = kw::openForAppendOrFail(path);
        kw::writeBytes(file, "NEW");
        kw::closeFile(file);
        EXPECT_EQ(kwtest::readFile(path), c.expected);
    }
}

TEST(Files, AppendToAMissingFileIsReportedNotCreated) {
    ScratchDir dir;
    int osError = 0;
    // The error comes back in osError together with a closed file, and nothing is thrown, so the
    // caller can decide what a missing file means.
    const kw::OutputFile file = kw::openForAppend(dir / "new.log", osError);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(osError, ENOENT);
    EXPECT_FALSE(kwtest::exists(dir / "new.log"));
}

TEST(Files, InjectedWriteFaultEndsWith101) {
    ScratchDir dir;
    kw::OutputFile file = kw::createNewFile(dir / "out", 0644);
    // ENOSPC on a write maps to 101. The file has been created by then, so the failure belongs to
    // the write, and its location names that operation and the full path.
    kwtest::injectFault("write", "out", 0, ENOSPC);
    const auto failure = failureOf([&] { kw::writeBytes(file, "x"); });
    kwtest::clearFaults();
    EXPECT_EQ(failure.number, 101);
    EXPECT_EQ(failure.location, "write " + (dir / "out"));
}

TEST(Files, RenameNoReplaceNeverOverwrites) {
    ScratchDir dir;
    kwtest::writeFile(dir / "a", "new");
    kwtest::writeFile(dir / "b", "old");
    // A taken target gives false and no exception. The source has to stay in place as well,
    // because the rename to the free name "c" below still needs it.
    EXPECT_FALSE(kw::renameNoReplace(dir / "a", dir / "b"));
    EXPECT_EQ(kwtest::readFile(dir / "b"), "old");
    EXPECT_TRUE(kw::renameNoReplace(dir / "a", dir / "c"));
    EXPECT_EQ(kwtest::readFile(dir / "c"), "new");
    EXPECT_FALSE(kwtest::exists(dir / "a"));
}

// The two names swap their files; a file system that cannot swap (EINVAL,
// ENOSYS, ENOTSUP) says so and nothing changes; any other refusal ends the
// run naming both paths.
TEST(Files, ExchangeSwapsTwoNamesOrSaysItCannot) {
    ScratchDir dir;
    kwtest::writeFile(dir / "a", "new");
    kwtest::writeFile(dir / "b", "old");
    // The identity belongs to the file and not to its name: taken from "a" before the swap, it has
    // to match "b" afterwards.
    const kw::FileIdentity before = kw::entryIdentity(dir / "a");
    ASSERT_TRUE(kw::exchangeFiles(dir / "a", dir / "b"));
    EXPECT_EQ(kwtest::readFile(dir / "a"), "old");
    EXPECT_EQ(kwtest::readFile(dir / "b"), "new");
    EXPECT_TRUE(kw::sameFile(kw::entryIdentity(dir / "b"), before));
    EXPECT_FALSE(kw::sameFile(kw::entryIdentity(dir / "a"), before));

    for (const int osError : {EINVAL, ENOSYS, ENOTSUP}) {
        kwtest::injectFault("renameat2", "", 0, osError);
        EXPECT_FALSE(kw::exchangeFiles(dir / "a", dir / "b")) << osError;
        kwtest::clearFaults();
        // "b" holds "new" since the first exchange. A swap that took place in spite of the false
        // result would have put "old" back here.
        EXPECT_EQ(kwtest::readFile(dir / "b"), "new");
    }
    // ENOENT is none of the three errors that mean "cannot swap", so it throws. The number is 2
    // and not 3 because the directory of the missing name exists.
    const auto failure = failureOf([&] { kw::exchangeFiles(dir / "a", dir / "missing"); });
    EXPECT_EQ(failure.number, 2);
    EXPECT_EQ(failure.location, "exchange " + (dir / "a") + " with " + (dir / "missing"));
    // A name that holds nothing has no identity, and is the same file as none.
    EXPECT_FALSE(kw::entryIdentity(dir / "missing").exists);
    EXPECT_FALSE(kw::sameFile(kw::entryIdentity(dir / "missing"), kw::FileIdentity{}));
}

// Walks a listing with nextListedName, which moves position on and sets name until it returns
// false. Each view is copied into a string, because the callers pass a temporary listing that is
// gone when they use the result. The number of names walked is checked against the listing's own
// count on every use.
std::vector<std::string> listedNames(const kw::MessageListing& listing) {
    std::vector<std::string> names;
    std::size_t position = 0;
    std::string_view name;
    while (kw::nextListedName(listing, position, name))
        names.emplace_back(name);
    EXPECT_EQ(names.size(), listing.count);
    return names;
}

TEST(DirectoryListing, ListsRegularMessageFilesInAnyCaseOnly) {
    ScratchDir dir;
    // notes.msg shows that the stem need not be a number. The names to be left out each miss the
    // pattern in another way: a leading dot, another extension, no dot at all, and a letter after
    // "msg".
    for (const char* name :
         {"1.msg", "12.MSG", "7.Msg", "notes.msg", ".hidden.msg", "a.txt", "msg", "x.msgs"})
        kwtest::writeFile(dir / name, "");
    // These three end in .msg but are no regular files. link.msg leads to a regular file and is
    // still left out, so the entry itself counts and not what it points to.
    kwtest::makeDirectory(dir / "sub.msg");
    std::filesystem::create_symlink(dir / "1.msg", dir / "link.msg");
    std::filesystem::create_symlink(dir / "sub.msg", dir / "dirlink.msg");
    auto names = listedNames(kw::listMessageFiles(dir.path + "/"));
    // The listing comes in the file system's order, which differs between hosts, so the names are
    // sorted before they are compared.
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {"1.msg", "12.MSG", "7.Msg", "notes.msg"};
    EXPECT_EQ(names, expected);
}

TEST(DirectoryListing, GivesTheNamesInTheFileSystemsOrder) {
    ScratchDir dir;
    for (int number = 1; number <= 300; ++number)
        kwtest::writeFile(dir / (std::to_string(number) + ".msg"), "");
    // The expected order comes from a second pass over the unchanged directory. Counting from 1 to
    // 300 would not do, as a file system need not return entries in the order of their creation.
    std::vector<std::string> expected;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
        expected.push_back(entry.path().filename().string());
    EXPECT_EQ(listedNames(kw::listMessageFiles(dir.path)), expected);
}

TEST(DirectoryListing, MissingDirectoryListsNothing) {
    ScratchDir dir;
    EXPECT_TRUE(listedNames(kw::listMessageFiles(dir / "missing/")).empty());
    // Here the parent is missing too. Opening a file in such a place gives 3, but a listing treats
    // both depths of absence alike.
    EXPECT_TRUE(listedNames(kw::listMessageFiles(dir / "missing/below/")).empty());
}

// A directory that exists but cannot be listed ends the run at "list PATH".
TEST(DirectoryListing, UnlistableDirectoryEndsTheRun) {
    struct Case {
        const char* name;
        const char* directory; // below the scratch directory
        int injectedError;     // 0: none
        int number;
    };
    // The first two rows fail by themselves, because a regular file stands where a directory is
    // needed. EIO gives 5 here, where opendir reports it, but 100 in the next test, where readdir
    // does.
    const Case cases[] = {
        {"a regular file", "file/", 0, 3},
        {"below a regular file", "file/below/", 0, 3},
        {"access denied", "netmail/", EACCES, 5},
        {"operation not permitted", "netmail/", EPERM, 5},
        {"input/output error", "netmail/", EIO, 5},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        kwtest::writeFile(dir / "file", "");
        kwtest::makeDirectory(dir / "netmail");
        kwtest::writeFile(dir / "netmail/2.msg", "");
        if (c.injectedError != 0)
            kwtest::injectFault("opendir", "netmail", 0, c.injectedError);
        const auto failure = failureOf([&] { kw::listMessageFiles(dir / c.directory); });
        kwtest::clearFaults();
        EXPECT_EQ(failure.number, c.number) << c.name;
        // The location repeats the directory just as the caller passed it, with its trailing
        // slash.
        EXPECT_EQ(failure.location, "list " + (dir / c.directory)) << c.name;
    }
}

TEST(DirectoryListing, OnlyAMissingDirectoryCountsAsEmpty) {
    ScratchDir dir;
    kwtest::writeFile(dir / "file", "");
    struct Case {
        const char* operation;
        int osError;
        int number;
    };
    const Case cases[] = {{"opendir", EACCES, 5}, {"opendir", ENOTDIR, 3}, {"readdir", EIO, 100}};
    for (const Case& c : cases) {
        kwtest::injectFault(c.operation, dir.path, 0, c.osError);
        const auto failure = failureOf([&] { kw::listMessageFiles(dir.path + "/"); });
        kwtest::clearFaults();
        EXPECT_EQ(failure.number, c.number) << c.operation << " " << c.osError;
        EXPECT_EQ(failure.location, "list " + dir.path + "/") << c.operation;
    }
    // A file where the directory should be is not a directory.
    EXPECT_EQ(failureOf([&] { kw::listMessageFiles(dir / "file/"); }).number, 3);
}

// The staged file's owner leaves exactly one outcome on disk: the final name
// when committed, the staged name when kept, nothing otherwise (a failure
// on the way included); its state says which.
TEST(StagedFile, LeavesTheCommittedOrKeptFileAndRemovesEveryOther) {
    // The ways a staged file can end. TargetTaken is a commit without replacing that meets an
    // existing "final"; WriteFails is the one case that leaves through an exception.
    enum class End {
        Dropped,
        Kept,
        CommittedNoReplace,
        CommittedReplacing,
        TargetTaken,
        Removed,
        WriteFails
    };
    using State = kw::StagedState;
    struct Case {
        End end;
        std::vector<std::string> names;
        State state;
    };
    const std::vector<Case> cases = {
        {End::Dropped, {}, State::Staged},
        {End::Kept, {"staged.tmp"}, State::Kept},
        {End::CommittedNoReplace, {"final"}, State::Committed},
        {End::CommittedReplacing, {"final"}, State::Committed},
        {End::TargetTaken, {"final"}, State::Staged},
        {End::Removed, {}, State::Removed},
        {End::WriteFails, {}, State::Staged},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        if (c.end == End::TargetTaken || c.end == End::CommittedReplacing)
            kwtest::writeFile(dir / "final", "other");
        // When the write fails, the exception skips the assignment from staged.state() below, so
        // the Staged expected for WriteFails is this starting value.
        State state = State::Staged;
        try {
            // The owner lives inside the try block, so its destructor has run before the directory
            // is looked at. For Dropped, that destructor is what removes staged.tmp.
            kw::StagedFile staged = kw::createStagedFile(dir / "staged.tmp", 0600);
            // The fault is set after the creation, so staged.tmp is on disk when the write fails
            // and has to be removed during unwinding.
            if (c.end == End::WriteFails)
                kwtest::injectFault("write", "", 0, ENOSPC);
            kw::writeStagedFile(staged, "bytes");
            if (c.end == End::Kept)
                kw::keepStagedFile(staged);
            if (c.end == End::CommittedNoReplace || c.end == End::TargetTaken) {
                // A taken target gives false and leaves the state at Staged, so the destructor
                // still removes staged.tmp and only the other file's "final" remains.
                EXPECT_EQ(c.end == End::CommittedNoReplace,
                          kw::commitStagedNoReplace(staged, dir / "final"));
            }
            if (c.end == End::CommittedReplacing)
                kw::commitStagedReplacing(staged, dir / "final");
            if (c.end == End::Removed)
                kw::removeStagedFile(staged);
            // The state is read while the owner still exists; the names on disk are compared after
            // it is gone. Together they show that the destructor acts as the state says.
            state = staged.state();
        } catch (const kw::RuntimeFailure&) {
            EXPECT_EQ(End::WriteFails, c.end);
        }
        kwtest::clearFaults();
        EXPECT_EQ(c.names, kwtest::fileNames(dir.path)) << static_cast<int>(c.end);
        EXPECT_EQ(c.state, state) << static_cast<int>(c.end);
        if (c.end == End::CommittedNoReplace || c.end == End::CommittedReplacing) {
            EXPECT_EQ("bytes", kwtest::readFile(dir / "final"));
        }
        if (c.end == End::TargetTaken) {
            EXPECT_EQ("other", kwtest::readFile(dir / "final"));
        }
    }
}

// The owner of a file an earlier run left keeps it on disk until it is
// committed.
TEST(StagedFile, LeftByAnEarlierRunStaysUnlessCommitted) {
    ScratchDir dir;
    kwtest::writeFile(dir / "left.tmp", "bytes");
    {
        kw::StagedFile left = kw::keptStagedFile(dir / "left.tmp");
        EXPECT_EQ(kw::StagedState::Kept, left.state());
    }
    EXPECT_EQ(std::vector<std::string>{"left.tmp"}, kwtest::fileNames(dir.path));
    {
        // A second owner is made from the path alone, as a later run would do it. The commit moves
        // the file to "final", and the destructor must then leave it there.
        kw::StagedFile left = kw::keptStagedFile(dir / "left.tmp");
        ASSERT_TRUE(kw::commitStagedNoReplace(left, dir / "final"));
    }
    EXPECT_EQ(std::vector<std::string>{"final"}, kwtest::fileNames(dir.path));
    EXPECT_EQ("bytes", kwtest::readFile(dir / "final"));
}
