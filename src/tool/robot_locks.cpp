#include "tool/robot_locks.h"

#include "platform/run_lock.h"

namespace kw {

bool takeRobotLocks(const std::string& programDir, const Settings& settings, RobotLocks& locks) {
    // The same lock a run takes first; the run's other locks, where it takes
    // them, are taken through this one call as well.
    (void)settings;
    return lockDirectory(programDir, locks.programDirectory);
}

} // namespace kw
