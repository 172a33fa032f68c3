// SPDX-License-Identifier: MIT
#pragma once

#include "support/command_run.h"
#include "support/scratch_dir.h"

#include <string>
#include <vector>

namespace kwtest {

// Runs the built keywarden-tool with these arguments.
CommandResult runTool(const std::vector<std::string>& args, const CommandSetup& setup = {});

// A robot directory made by "keywarden-tool init" (robot address
// 2:5020/9.1, netmail in robot/netmail), its list holding one entry.
struct RobotDir {
    ScratchDir root;
    std::string dir = root / "robot";
    std::string netmail = dir + "/netmail";
    std::string config = dir + "/keyswap.cfg";
    std::string list = dir + "/passwords.lst";
    std::string log = dir + "/keywarden.log";

    RobotDir();

    // Replaces the configuration line that begins with key + "=" by
    // replacement (nothing: the line goes); the line must exist.
    void setConfigLine(const std::string& key, const std::string& replacement) const;
    void appendConfig(const std::string& lines) const;
};

} // namespace kwtest
