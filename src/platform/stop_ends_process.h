// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace kw {

// For a command that is left undone when asked to stop (keywarden-tool
// edit): while one of these exists, SIGHUP, SIGTERM and SIGINT end the
// process at once: the file named by removeOnStop goes, stopLine goes to
// standard error, and the process ends with exitCode. A signal the caller
// left ignored stays ignored. When it goes, the caller's handling of the
// three signals is back. One at a time.
struct StopEndsProcess {
    StopEndsProcess(std::string_view stopLine, int exitCode);
    ~StopEndsProcess();
    StopEndsProcess(const StopEndsProcess&) = delete;
    StopEndsProcess& operator=(const StopEndsProcess&) = delete;
};

// The file a stop removes from now on (empty: none).
void removeOnStop(StopEndsProcess& stop, const std::string& path);

} // namespace kw
