// SPDX-License-Identifier: MIT
#pragma once

#include "config/settings.h"
#include "tool/findings.h"

#include <string>
#include <string_view>
#include <vector>

namespace kw {

// What check compares the neighbours' files with: the robot's settings and
// addresses, and the addresses of the links its list holds.
struct RobotSide {
    Settings settings;
    RobotAkaTable robotAkas;
    std::vector<std::string> listedAddresses; // address texts as the list holds them
};

// One statement of binkd's configuration that the others are compared with.
struct BinkdValue {
    std::size_t line = 0; // 0: no such statement
    std::string value;
};

// What binkd.cfg says that crashmail's prefs and the mail routine must match.
struct BinkdSide {
    std::string name; // the file as the findings name it
    BinkdValue inbound;
    BinkdValue insecureInbound;
    std::vector<std::string> execPrograms; // the programs "exec" starts
};

// binkd.cfg against the robot: "passwords" names the robot's list, no "node"
// line gives a listed link a password, "pid-file" is the file AFTER_CHANGE
// signals. Fills binkd with what the other files are compared with.
std::vector<Finding> binkdConfigFindings(const std::string& name, std::string_view bytes,
                                         const RobotSide& robot, BinkdSide& binkd);

// crashmail.prefs against the robot and, when binkd.name is not empty,
// binkd's inbounds: the netmail directory is the robot's NETMAIL, each robot
// address has an IMPORT in the NETMAIL area, a ROUTE sends the answers,
// MSG_HIGHWATER lets SCAN find them, INBOUND is binkd's secure inbound.
// mailRoutine: the bytes of the programs binkd's "exec" starts, which must
// toss binkd's insecure inbound too.
std::vector<Finding> crashmailPrefsFindings(const std::string& name, std::string_view bytes,
                                            const RobotSide& robot, const BinkdSide& binkd,
                                            const std::vector<std::string>& mailRoutine);

// The neighbours' files named on check's command line; empty: not checked.
struct NeighbourFiles {
    std::string binkdConfig;
    std::string crashmailPrefs;
};

// Reads the files (and the programs binkd's "exec" starts) and judges them.
std::vector<Finding> neighbourFindings(const NeighbourFiles& files, const RobotSide& robot);

} // namespace kw
