#pragma once

#include "tool/tool_output.h"

#include <string>
#include <vector>

namespace kw {

// What check found in a robot directory: the report in plain words, with
// each finding on its own line ("problem: ..." when a run would not work,
// "warning: ..." for a mistake a run survives).
struct CheckResult {
    std::vector<std::string> lines;
    int problems = 0;
    int warnings = 0;
};

// Reads the configuration of the robot in robotDir exactly as the robot
// does and checks everything a run needs. Changes nothing.
CheckResult checkRobotDirectory(const std::string& robotDir);

// 0 when a run would work, 1 when it would not, 2 for warnings only.
int checkExitCode(const CheckResult& result);

// Prints the report and returns the exit code.
int checkCommand(ToolOutput& output, const std::string& robotDir);

} // namespace kw
