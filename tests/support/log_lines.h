// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace kwtest {

// The event texts of a log's stamped lines, in order; a line that is not
// "dd Mon yyyy hh:mm:ss.hh text" gives "<unstamped: ...>", so that a wrong
// stamp fails the comparison.
std::vector<std::string> loggedTexts(const std::vector<std::string>& logLines);

// The log lines after the last run separator (80 "─").
std::vector<std::string> lastRunLines(const std::string& logBytes);

} // namespace kwtest
