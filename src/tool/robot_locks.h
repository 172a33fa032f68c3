#pragma once

#include "config/settings.h"
#include "platform/handles.h"

#include <string>

namespace kw {

// The locks a run of the robot holds, held here by the tool so that no run
// works meanwhile (a run started then ends with 75).
struct RobotLocks {
    FileDescriptor programDirectory;
};

// Takes the robot's locks without waiting: true when they are held until
// locks goes, false when a run holds them. programDir without final "/".
// Any other failure ends the command.
bool takeRobotLocks(const std::string& programDir, const Settings& settings, RobotLocks& locks);

} // namespace kw
