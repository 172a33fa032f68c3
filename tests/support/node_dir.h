// SPDX-License-Identifier: MIT
#pragma once

#include "support/scratch_dir.h"

#include <string>

namespace kwtest {

// A scratch node: robot/ with a link to the real executable, its keyswap.cfg
// and templates, and netmail/.
struct NodeDir {
    ScratchDir root;
    std::string robotDir = root / "robot";
    std::string netmailDir = root / "netmail";
    std::string program = robotDir + "/keywarden";
    std::string logPath = robotDir + "/keywarden.log";

    NodeDir();

    // Writes keyswap.cfg: the lines given, each ended with CR LF.
    void writeConfig(const std::string& lines) const;
    // A configuration naming this node's netmail, log and list, plus extra lines.
    std::string standardConfig(const std::string& listPath, const std::string& extra) const;

    ProcessResult run() const { return runProgram(program, root.path); }
};

} // namespace kwtest
