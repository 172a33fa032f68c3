#include "platform/directory.h"
#include "platform/files.h"
#include "platform/runtime_failure.h"
#include "support/host_faults.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <unistd.h>

using kwtest::ScratchDir;

namespace {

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
    const Case cases[] = {
        {ENOENT, dir / "missing.cfg", kw::OperationKind::Open, 2},
        {ENOENT, dir / "nodir/missing.cfg", kw::OperationKind::Open, 3},
        {ENOTDIR, dir / "x", kw::OperationKind::Open, 3},
        {EACCES, dir / "x", kw::OperationKind::Open, 5},
        {EPERM, dir / "x", kw::OperationKind::Other, 5},
        {EROFS, dir / "x", kw::OperationKind::Write, 5},
        {EISDIR, dir / "x", kw::OperationKind::Open, 5},
        {ENOSPC, dir / "x", kw::OperationKind::Write, 101},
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
    EXPECT_EQ(failureOf([&] { kw::readWholeFile(dir.path); }).number, 5);
}

TEST(Files, AppendCutsBeforeTheFirstEndOfTextAmongTheLast128Bytes) {
    ScratchDir dir;
    struct Case {
        std::string before;
        std::string expected;
    };
    const std::string longText(200, 'a');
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
    const kw::OutputFile file = kw::openForAppend(dir / "new.log", osError);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(osError, ENOENT);
    EXPECT_FALSE(kwtest::exists(dir / "new.log"));
}

TEST(Files, InjectedWriteFaultEndsWith101) {
    ScratchDir dir;
    kw::OutputFile file = kw::createNewFile(dir / "out", 0644);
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
    EXPECT_FALSE(kw::renameNoReplace(dir / "a", dir / "b"));
    EXPECT_EQ(kwtest::readFile(dir / "b"), "old");
    EXPECT_TRUE(kw::renameNoReplace(dir / "a", dir / "c"));
    EXPECT_EQ(kwtest::readFile(dir / "c"), "new");
    EXPECT_FALSE(kwtest::exists(dir / "a"));
}

TEST(DirectoryListing, ListsRegularMessageFilesInAnyCaseOnly) {
    ScratchDir dir;
    for (const char* name :
         {"1.msg", "12.MSG", "7.Msg", "notes.msg", ".hidden.msg", "a.txt", "msg", "x.msgs"})
        kwtest::writeFile(dir / name, "");
    kwtest::makeDirectory(dir / "sub.msg");
    std::filesystem::create_symlink(dir / "1.msg", dir / "link.msg");
    auto names = kw::listMessageFiles(dir.path + "/");
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {"1.msg", "12.MSG", "7.Msg", "notes.msg"};
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(kw::listMessageFiles(dir / "missing/").empty());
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
