// SPDX-License-Identifier: MIT
#include "support/log_lines.h"

#include "support/scratch_dir.h"

#include <regex>

namespace kwtest {

// Reduces the raw bytes of a log to the texts a test compares. lastRunLines splits the bytes at CR
// LF and keeps the lines of the newest run; loggedTexts then takes the stamp off each line and
// gives one text per line, so positions in the result match positions in the log.
std::vector<std::string> loggedTexts(const std::vector<std::string>& logLines) {
    static const std::regex stamped(
        R"(^[0-3][0-9] (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} )"
        R"([0-2][0-9]:[0-5][0-9]:[0-5][0-9]\.[0-9]{2} ([\s\S]*)$)");
    std::vector<std::string> texts;
    for (const std::string& line : logLines) {
        std::smatch match;
        if (std::regex_match(line, match, stamped))
            texts.push_back(match[2].str());
        else
            texts.push_back("<unstamped: " + line + ">");
    }
    return texts;
}

std::vector<std::string> lastRunLines(const std::string& logBytes) {
    const std::vector<std::string> lines = crlfLines(logBytes);
    const std::string separator = repeat(rule, 80);
    // Without a separator start stays 0 and the whole log is returned; a separator on the last
    // line gives an empty result.
    std::size_t start = 0;
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (lines[k] == separator)
            start = k + 1;
    return std::vector<std::string>(lines.begin() + static_cast<long>(start), lines.end());
}

} // namespace kwtest
