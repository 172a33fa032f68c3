// SPDX-License-Identifier: MIT
#include "tool/robot_dir.h"

#include <stdexcept>
#include <sys/stat.h>

namespace kwtest {

// Runs the built tool as a child command and sets up a fresh robot directory whose files a test
// can then alter. The directory comes from the tool's own init, so a failing init throws here and
// stops a test before its first check.
CommandResult runTool(const std::vector<std::string>& args, const CommandSetup& setup) {
    std::vector<std::string> argv = {KEYWARDEN_TOOL_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCommand(argv, setup);
}

RobotDir::RobotDir() {
    const CommandResult init = runTool({"init", dir});
    if (init.exitCode != 0)
        throw std::runtime_error("init failed: " + init.err);
    writeFile(list, "2:5020/1.0           SECRET\n");
    ::chmod(list.c_str(), 0600);
}

void RobotDir::setConfigLine(const std::string& key, const std::string& replacement) const {
    std::string text = readFile(config);
    const std::size_t start = text.find("\n" + key + "=");
    if (start == std::string::npos)
        throw std::runtime_error("no line " + key);
    // The count end - start takes in the line's newline: in "a=1\nK=2\nb", start is 3 and end is
    // 7, so the four characters K=2\n go.
    const std::size_t end = text.find('\n', start + 1);
    text.replace(start + 1, end - start, replacement.empty() ? "" : replacement + "\n");
    writeFile(config, text);
}

void RobotDir::appendConfig(const std::string& lines) const {
    writeFile(config, readFile(config) + lines);
}

} // namespace kwtest
