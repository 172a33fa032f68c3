#include "tool/robot_locks.h"

#include "platform/run_lock.h"

namespace kw {

// The lock a run takes on its program directory. settings names the netmail
// and list directories, for a run that locks those as well.
bool takeRobotLocks(const std::string& programDir, const Settings& settings, RobotLocks& locks) {
    (void)settings;
    return lockDirectory(programDir, locks.programDirectory);
}

} // namespace kw
