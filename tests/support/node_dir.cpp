// SPDX-License-Identifier: MIT
#include "support/node_dir.h"

#include <filesystem>

namespace kwtest {

// Lays out a scratch node on disk and builds its configuration text; the constructor has to create
// the robot directory before writeConfig can put a file in it.
NodeDir::NodeDir() {
    makeDirectory(robotDir);
    makeDirectory(netmailDir);
    std::filesystem::create_symlink(KEYWARDEN_BINARY, program);
}

void NodeDir::writeConfig(const std::string& lines) const {
    writeFile(robotDir + "/keyswap.cfg", lines);
}

// extra is appended as it stands, so its lines must bring their own CR LF.
std::string NodeDir::standardConfig(const std::string& listPath, const std::string& extra) const {
    return "NETMAIL=" + netmailDir + "\r\n" + "LOG=" + logPath + "\r\n" + "PASSWORD=" + listPath +
           "\r\n" + extra;
}

} // namespace kwtest
