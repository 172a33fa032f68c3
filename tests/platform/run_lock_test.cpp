#include "platform/handles.h"
#include "platform/run_lock.h"
#include "platform/runtime_failure.h"
#include "support/host_faults.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

TEST(RunLock, OneHolderAtATimeAndNoFileIsMade) {
    kwtest::ScratchDir dir;
    kw::FileDescriptor first;
    ASSERT_TRUE(kw::lockDirectory(dir.path, first));
    // Another open of the directory (another run) cannot have it...
    kw::FileDescriptor second;
    EXPECT_FALSE(kw::lockDirectory(dir.path, second));
    EXPECT_FALSE(second.isOpen());
    // ...until the holder lets go (as when its process ends).
    ASSERT_EQ(kw::closeDescriptor(first), 0);
    EXPECT_TRUE(kw::lockDirectory(dir.path, second));
    EXPECT_TRUE(kwtest::fileNames(dir.path).empty());
}

TEST(RunLock, FailuresOtherThanATakenLockEndTheRun) {
    kwtest::ScratchDir dir;
    struct Case {
        const char* operation;
        std::string path;
        int osError;
        int number;
        std::string location;
    };
    const Case cases[] = {
        {"open", dir.path, EACCES, 5, "open " + dir.path},
        {"flock", dir.path, ENOLCK, 5, "lock " + dir.path},
        {"open", dir / "missing", 0, 2, "open " + dir.path + "/missing"},
    };
    for (const Case& c : cases) {
        if (c.osError != 0)
            kwtest::injectFault(c.operation, c.path, 0, c.osError);
        kw::FileDescriptor lock;
        try {
            kw::lockDirectory(c.path, lock);
            ADD_FAILURE() << c.location << ": no failure";
        } catch (const kw::RuntimeFailure& failure) {
            EXPECT_EQ(failure.number, c.number) << c.location;
            EXPECT_EQ(failure.location, c.location);
        }
        kwtest::clearFaults();
        EXPECT_FALSE(lock.isOpen());
    }
}

} // namespace
