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

TEST(RunDirectoryLocks, OneLockPerDirectoryWhateverItsRolesAndAllOrNone) {
    kwtest::ScratchDir dir;
    kwtest::makeDirectory(dir / "robot");
    kwtest::makeDirectory(dir / "netmail");
    kwtest::writeFile(dir / "robot/passwords.lst", "");
    // The list in the program directory: two roles, one lock (a second flock
    // of the same directory would refuse the run its own lock).
    kw::RunLocks locks;
    ASSERT_TRUE(kw::lockRunDirectories(dir / "robot/", dir / "netmail/",
                                       dir / "robot/passwords.lst", locks));
    EXPECT_EQ(locks.held.size(), 2u);
    // Another robot that shares the netmail directory gets none of its own.
    kwtest::makeDirectory(dir / "robot2");
    kwtest::writeFile(dir / "robot2/passwords.lst", "");
    kw::RunLocks other;
    EXPECT_FALSE(kw::lockRunDirectories(dir / "robot2/", dir / "netmail/",
                                        dir / "robot2/passwords.lst", other));
    EXPECT_TRUE(other.held.empty());
    kw::FileDescriptor robot2;
    EXPECT_TRUE(kw::lockDirectory(dir / "robot2", robot2)) << "a lock taken was kept";
    ASSERT_EQ(kw::closeDescriptor(robot2), 0);
    // Once the first lets go, the second works; a netmail directory that
    // does not exist is not locked.
    locks = kw::RunLocks{};
    EXPECT_TRUE(kw::lockRunDirectories(dir / "robot2/", dir / "netmail/",
                                       dir / "robot2/passwords.lst", other));
    EXPECT_EQ(other.held.size(), 2u);
    kw::RunLocks third;
    EXPECT_TRUE(kw::lockRunDirectories(dir / "robot/", dir / "missing/",
                                       dir / "robot/passwords.lst", third));
    EXPECT_EQ(third.held.size(), 1u);
    EXPECT_TRUE(kwtest::fileNames(dir / "netmail").empty());
}

} // namespace
