// SPDX-License-Identifier: MIT
#include "support/tree_snapshot.h"

#include "support/scratch_dir.h"

#include <filesystem>

namespace kwtest {

// Turns a directory tree into a map that two calls can compare, so a test can show that a run
// changed no content, link target or permission.
std::map<std::string, std::string> treeSnapshot(const std::string& directory) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> snapshot;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        const std::string name = fs::relative(entry.path(), directory).string();
        const auto status = fs::symlink_status(entry.path());
        // The permission bits are written in decimal, so mode 0600 appears as " mode 384".
        const std::string mode =
            " mode " + std::to_string(static_cast<unsigned>(status.permissions()));
        // Links are sorted out first, from a status that does not follow them, so a link's target
        // is recorded and never read as a file.
        if (fs::is_symlink(status))
            snapshot[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (fs::is_directory(status))
            snapshot[name] = "<dir>" + mode;
        else
            snapshot[name] = readFile(entry.path().string()) + mode;
    }
    return snapshot;
}

} // namespace kwtest
