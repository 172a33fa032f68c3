// SPDX-License-Identifier: MIT
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/host_calls.h"
#include "platform/run_lock.h"
#include "platform/runtime_failure.h"
#include "platform/temporary_files.h"
#include "support/host_faults.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <vector>

using kwtest::ScratchDir;

namespace {

// Checks that descriptors and directory listings are closed exactly once, on success, on failure
// and when their ownership moves. The first test crosses a table of platform operations with a
// table of these fault cases, each a host call and the errno it fails with. The other two work on
// the handle types directly. All of them compare openHandleCount with a reading taken at the
// start, so handles that were open before do not matter.
struct FaultCase {
    const char* operation;
    int osError;
};

// Every host call that a platform operation makes, failed in turn: the
// operation ends the run (or goes on), and afterwards no descriptor or
// listing it opened is left open, and none was closed twice.
TEST(Handles, NoFailureLeavesAHandleOpenOrClosesOneTwice) {
    ScratchDir dir;
    kwtest::writeFile(dir / "file.txt", "line one\r\nline two\r\n\x1A");
    kwtest::writeFile(dir / "3.msg", "x");
    // The operations are plain function pointers, which only lambdas without captures convert to,
    // so each one gets the directory as its argument.
    const auto operations = std::vector<std::pair<std::string, void (*)(const std::string&)>>{
        {"read whole file", [](const std::string& d) { kw::readWholeFile(d + "/file.txt"); }},
        {"append",
         [](const std::string& d) {
             kw::OutputFile file = kw::openForAppendOrFail(d + "/file.txt");
             kw::writeBytes(file, "three\r\n");
             kw::closeFile(file);
         }},
        {"temporary file",
         [](const std::string& d) {
             kw::OutputFile file = kw::createTemporaryFile(d, kw::temporaryAnswerStem, 0600);
             kw::writeBytes(file, "answer");
             kw::syncFile(file);
             kw::closeFile(file);
             kw::removeFileQuietly(file.path);
         }},
        {"sync directory", [](const std::string& d) { kw::syncDirectory(d); }},
        {"list", [](const std::string& d) { kw::listMessageFiles(d); }},
        {"stale temporaries",
         [](const std::string& d) { kw::removeStaleTemporaries(d, {kw::temporaryListStem}); }},
        {"lock",
         [](const std::string& d) {
             // Nothing closes this descriptor explicitly. Its destructor has to release the lock
             // at the end of the lambda, or the open count would not return to its old value.
             kw::FileDescriptor lock;
             kw::lockDirectory(d, lock);
         }},
    };
    // With 7 operations and 15 faults the loops make 105 rounds. Where an operation never makes
    // the failing call, the round is an ordinary run and must balance its handles just the same.
    const FaultCase faults[] = {{"open", EACCES}, {"create", EACCES}, {"read", EIO},
                                {"pread", EIO},   {"write", ENOSPC},  {"fsync", EIO},
                                {"close", EIO},   {"fstat", EIO},     {"ftruncate", EIO},
                                {"opendir", EIO}, {"readdir", EIO},   {"closedir", EIO},
                                {"lstat", EIO},   {"flock", ENOLCK},  {"getrandom", EIO}};
    // The rounds share one directory: file.txt can grow with each append, and a failed round may
    // leave a temporary file behind. That does no harm, since the checks count handles and not
    // files.
    for (const auto& [name, operation] : operations) {
        for (const FaultCase& fault : faults) {
            SCOPED_TRACE(name + ", " + fault.operation + " failing");
            const std::size_t openBefore = kwtest::openHandleCount();
            const std::size_t doubleClosesBefore = kwtest::doubleCloseCount();
            kwtest::injectFault(fault.operation, "", 0, fault.osError);
            try {
                // Returning and throwing are both accepted. By the time the counts are taken,
                // unwinding has run the destructors of everything the operation held.
                operation(dir.path);
            } catch (const kw::RuntimeFailure&) {
            }
            kwtest::clearFaults();
            EXPECT_EQ(kwtest::openHandleCount(), openBefore);
            EXPECT_EQ(kwtest::doubleCloseCount(), doubleClosesBefore);
        }
    }
}

TEST(Handles, ADescriptorIsClosedOnceWhereverItsOwnershipGoes) {
    ScratchDir dir;
    kwtest::writeFile(dir / "file.txt", "x");
    const std::size_t openBefore = kwtest::openHandleCount();
    {
        kw::FileDescriptor first(kw::host::open((dir / "file.txt").c_str(), O_RDONLY, 0));
        kw::FileDescriptor second(std::move(first));
        // The moved-from handle must report itself closed, or its destructor would close the
        // number that now belongs to second.
        EXPECT_FALSE(first.isOpen());
        kw::FileDescriptor third(kw::host::open((dir / "file.txt").c_str(), O_RDONLY, 0));
        third = std::move(second); // closes what third held
        // Two descriptors were opened and the assignment closed one of them, so exactly one more
        // than at the start is open.
        EXPECT_EQ(kwtest::openHandleCount(), openBefore + 1);
        EXPECT_EQ(kw::closeDescriptor(third), 0);
        EXPECT_EQ(kw::closeDescriptor(third), 0); // already closed: nothing happens
    }
    {
        kw::DirectoryHandle listing(kw::host::opendir(dir.path.c_str()));
        // Neither handle is closed by hand here: the destructor of moved closes the listing, and
        // that of the emptied one must do nothing.
        kw::DirectoryHandle moved(std::move(listing));
        EXPECT_FALSE(listing.isOpen());
    }
    EXPECT_EQ(kwtest::openHandleCount(), openBefore);
    EXPECT_EQ(kwtest::doubleCloseCount(), 0u);
}

TEST(Handles, AFailedCloseStillReleasesTheDescriptor) {
    ScratchDir dir;
    kwtest::writeFile(dir / "file.txt", "x");
    const std::size_t openBefore = kwtest::openHandleCount();
    kw::FileDescriptor file(kw::host::open((dir / "file.txt").c_str(), O_RDONLY, 0));
    kwtest::injectFault("close", "file.txt", 0, EIO);
    // The result is the error number itself. The descriptor is given up in spite of the error,
    // because Linux has already released it; a second close could hit a descriptor that was opened
    // under the same number in the meantime.
    EXPECT_EQ(kw::closeDescriptor(file), EIO);
    kwtest::clearFaults();
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(kwtest::openHandleCount(), openBefore);
}

} // namespace
