// SPDX-License-Identifier: MIT
#pragma once

#include "config/config_file.h"
#include "config/settings.h"

#include <string>
#include <string_view>
#include <vector>

namespace kw {

// What check and edit find in the operator's files, judged from their bytes
// as the robot reads them.

// One thing found in the operator's files: a problem when a run would fail
// or a link would be locked out, else a warning. The text names the file and
// line and ends with what to do.
struct Finding {
    bool problem = false;
    std::string text;
};

// The findings of one file as they are gathered: each text stands behind the
// file's name and, where there is one, its line ("NAME line N: "; line 0:
// the file as a whole).
struct FileFindings {
    std::string name;
    std::vector<Finding> found;

    void problem(std::size_t line, const std::string& text);
    void warning(std::size_t line, const std::string& text);
    std::string at(std::size_t line) const;
};

// What the list's bytes hold that breaks or weakens the node, judged as the
// robot reads them in the given layout. name is the list as the texts show
// it. robotAkas: the robot's own addresses, which belong in no entry.
std::vector<Finding> listFindings(const std::string& name, std::string_view bytes,
                                  SecurityListLayout layout, const RobotAkaTable& robotAkas);

// What keyswap.cfg's lines hold that the robot reads otherwise than the
// operator meant: relative paths, values it cuts, ADD_NEW words it does not
// know, robot addresses it never matches or matches too widely, empty answer
// names and origins. configLines: the lines that are neither blank nor
// comments, of lineCount; settings: what the robot read from them.
std::vector<Finding> configFindings(const std::vector<ConfigLine>& configLines,
                                    std::int32_t lineCount, const Settings& settings);

} // namespace kw
