// SPDX-License-Identifier: MIT
#pragma once

#include "tool/neighbour_checks.h"
#include "tool/tool_output.h"

#include <string>
#include <sys/types.h>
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

// Who may keep what when the robot, running as runningUser, replaces the
// list: root keeps owner and group; the owner itself keeps its group when it
// is a member; another user can only hand the group back, which is enough
// when the owner is in that group and the group bits grant what the owner
// bits do; else the robot refuses the rewrite.
struct ListOwnership {
    uid_t runningUser = 0;
    bool runnerInListGroup = false;
    uid_t owner = 0;
    bool ownerInListGroup = false;
    mode_t permissions = 0;
};
enum class OwnerAfterRewrite { Kept, GroupLost, OwnerReplaced, Refused };
OwnerAfterRewrite ownerAfterRewrite(const ListOwnership& facts);

// Reads the configuration of the robot in robotDir exactly as the robot
// does and checks everything a run needs. Changes nothing.
// mailerUser: the user the mailer runs as, who must read the list; empty
// for the owner of the netmail directory. neighbours: binkd's and
// crashmail's files to compare with the robot's configuration.
CheckResult checkRobotDirectory(const std::string& robotDir, const std::string& mailerUser = "",
                                const NeighbourFiles& neighbours = {});

// 0 when a run would work, 1 when it would not, 2 for warnings only.
int checkExitCode(const CheckResult& result);

// Prints the report and returns the exit code.
int checkCommand(ToolOutput& output, const std::string& robotDir,
                 const std::string& mailerUser = "", const NeighbourFiles& neighbours = {});

} // namespace kw
