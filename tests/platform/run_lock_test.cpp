// SPDX-License-Identifier: MIT
#include "platform/handles.h"
#include "platform/run_lock.h"
#include "platform/runtime_failure.h"
#include "support/host_faults.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Checks the locks that keep two runs out of the same directories. lockDirectory takes a single
// one, and lockRunDirectories takes those for the program directory, the netmail directory and the
// directory of the password list together. A lock held elsewhere gives false, while other errors
// throw a RuntimeFailure. A flock belongs to one open of the directory and not to the process, so
// a second handle or a thread with its own open is refused just as another run would be.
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
    // With osError 0 nothing is injected and the path is really missing; its parent exists, which
    // gives 2. The first two rows fail at different steps, and the location tells them apart as
    // "open" or "lock".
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
        // When flock fails, the directory is already open, so the descriptor has to be closed
        // again before the exception reaches the caller.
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
    // "robot/" and the directory part of the list's path are two spellings of the same directory,
    // so three arguments come to two locks.
    ASSERT_TRUE(kw::lockRunDirectories(dir / "robot/", dir / "netmail/",
                                       dir / "robot/passwords.lst", locks));
    EXPECT_EQ(locks.held.size(), 2u);
    // Another robot that shares the netmail directory gets none of its own.
    kwtest::makeDirectory(dir / "robot2");
    kwtest::writeFile(dir / "robot2/passwords.lst", "");
    kw::RunLocks other;
    // robot2 itself is free, but its netmail directory is held through locks, so the whole request
    // is refused.
    EXPECT_FALSE(kw::lockRunDirectories(dir / "robot2/", dir / "netmail/",
                                        dir / "robot2/passwords.lst", other));
    EXPECT_TRUE(other.held.empty());
    kw::FileDescriptor robot2;
    // An empty held list does not prove that the lock is gone. Taking it afresh through another
    // open does.
    EXPECT_TRUE(kw::lockDirectory(dir / "robot2", robot2)) << "a lock taken was kept";
    // Were this handle kept, it would refuse robot2 to the next lockRunDirectories call in the
    // same test.
    ASSERT_EQ(kw::closeDescriptor(robot2), 0);
    // Once the first lets go, the second works; a netmail directory that
    // does not exist is not locked.
    locks = kw::RunLocks{};
    EXPECT_TRUE(kw::lockRunDirectories(dir / "robot2/", dir / "netmail/",
                                       dir / "robot2/passwords.lst", other));
    EXPECT_EQ(other.held.size(), 2u);
    kw::RunLocks third;
    // robot is free again, since locks was emptied above, and other holds only robot2 and netmail.
    // With netmail missing, one lock remains to be taken, and the call still succeeds.
    EXPECT_TRUE(kw::lockRunDirectories(dir / "robot/", dir / "missing/",
                                       dir / "robot/passwords.lst", third));
    EXPECT_EQ(third.held.size(), 1u);
    EXPECT_TRUE(kwtest::fileNames(dir / "netmail").empty());
}

// Locks another process holds are waited for, one deadline for all of them.
TEST(RunDirectoryLocks, WaitsForHeldLocksUpToOneDeadlineForAll) {
    using std::chrono::milliseconds;
    struct Case {
        std::string name;
        int robotReleasedAfter;   // ms; -1: held throughout
        int netmailReleasedAfter; // ms
        // Sets the time limits checked below as well: a refusal may not come earlier than this,
        // and no call may take half a second longer.
        int waitSeconds;
        bool taken;
    };
    // In the last row robot comes free at 600 ms and netmail at 1200 ms, while the wait starts
    // after about 50 ms and ends near 1050 ms. A fresh second for each lock would run to about
    // 1600 ms and wrongly succeed.
    const std::vector<Case> cases = {
        {"released within the wait", -2, 300, 2, true},
        {"no wait", -2, 300, 0, false},
        {"held past the wait", -2, -1, 1, false},
        // Each alone within a second, both together not.
        {"one deadline for all", 600, 1200, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kwtest::ScratchDir dir;
        kwtest::makeDirectory(dir / "robot");
        kwtest::makeDirectory(dir / "netmail");
        kwtest::writeFile(dir / "robot/passwords.lst", "");
        // -2: not held at all.
        const auto holdFor = [](const std::string& path, int releasedAfter) {
            // The path is captured by value, because the string passed in is a temporary that may
            // be gone before the thread starts.
            return std::thread([path, releasedAfter] {
                if (releasedAfter == -2)
                    return;
                // This open is separate from the one lockRunDirectories makes, so the two locks
                // conflict although both belong to this process.
                const int held = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                ::flock(held, LOCK_EX);
                // "Held throughout" means 1400 ms, which outlasts the one-second wait of that case
                // and its 50 ms start and still lets the thread finish.
                std::this_thread::sleep_for(milliseconds(releasedAfter < 0 ? 1400 : releasedAfter));
                ::close(held);
            });
        };
        std::thread robot = holdFor(dir / "robot", c.robotReleasedAfter);
        std::thread netmail = holdFor(dir / "netmail", c.netmailReleasedAfter);
        // Gives both threads time to take their locks before the clock starts; otherwise the call
        // could find the directories free.
        std::this_thread::sleep_for(milliseconds(50));
        kw::RunLocks locks;
        const auto start = std::chrono::steady_clock::now();
        const bool taken =
            kw::lockRunDirectories(dir / "robot/", dir / "netmail/", dir / "robot/passwords.lst",
                                   locks, std::chrono::seconds(c.waitSeconds));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(locks.held.size(), c.taken ? 2u : 0u);
        if (!c.taken) {
            // A refusal before the wait is over would mean that the call gave up while the lock
            // could still have come free.
            EXPECT_GE(took, std::chrono::seconds(c.waitSeconds));
        }
        // The limit also holds for the case that succeeds: released after 300 ms, the lock has to
        // be noticed well within 2.5 seconds.
        EXPECT_LT(took, std::chrono::seconds(c.waitSeconds) + milliseconds(500));
        // Both threads are joined in every case, since destroying a std::thread that is still
        // joinable ends the program.
        robot.join();
        netmail.join();
    }
}

} // namespace
