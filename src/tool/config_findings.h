#pragma once

#include "config/settings.h"
#include "tool/list_findings.h"

#include <string_view>
#include <vector>

namespace kw {

// What keyswap.cfg's lines hold that the robot reads otherwise than the
// operator meant: relative paths, values it cuts, ADD_NEW words it does not
// know, robot addresses it never matches or matches too widely, empty answer
// names and origins. settings: what the robot read from bytes.
std::vector<Finding> configFindings(std::string_view bytes, const Settings& settings);

} // namespace kw
