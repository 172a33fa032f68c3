// SPDX-License-Identifier: MIT
#include "platform/paths.h"
#include "tool/tool_command_line.h"

#include <string>
#include <vector>

// keywarden-tool: set up, check and look into a robot directory.
int main(int argc, char** argv) {
    kw::ToolOutput output;
    const std::vector<std::string> args(argv + 1, argv + argc);
    return kw::runTool(output, kw::ownProgramPath(argv[0]), args);
}
