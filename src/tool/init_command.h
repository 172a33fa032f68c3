// SPDX-License-Identifier: MIT
#pragma once

#include "tool/tool_output.h"

#include <string>

namespace kw {

struct InitOptions {
    std::string robotDir;
    std::string netmailDir;   // empty: robotDir/netmail
    std::string robotAddress; // as typed; empty: the example point address
    std::string robotProgram; // the installed keywarden the link points to
};

// Creates a robot directory: keyswap.cfg, the five templates, an empty
// security list, the netmail directory when it is missing (said so), and a
// symbolic link "keywarden" to the installed program. Writes nothing when
// any of these names is taken: it never overwrites. Returns the exit code.
int initRobotDirectory(ToolOutput& output, const InitOptions& options);

} // namespace kw
