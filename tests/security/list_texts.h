// SPDX-License-Identifier: MIT
#pragma once

#include "security/security_table.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kwtest {

// A list file's bytes: every line followed by the given line end.
inline std::string linesEndedBy(std::string_view lineEnd,
                                std::initializer_list<std::string> lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line;
        bytes += lineEnd;
    }
    return bytes;
}
inline std::string crlf(std::initializer_list<std::string> lines) {
    return linesEndedBy("\r\n", lines);
}
inline std::string lf(std::initializer_list<std::string> lines) {
    return linesEndedBy("\n", lines);
}

// One row of a before/after table of list rewrites.
struct RewriteCase {
    const char* name;
    std::string before;
    std::string after;
};

// The sender of the rewrite tables.
inline const std::string sender = "1:2/3.0";

using EntryList = std::vector<std::pair<std::string, std::string>>;

inline EntryList entriesOf(const kw::SecurityTable& table) {
    EntryList entries;
    for (const kw::SecurityEntry& entry : table.entries)
        entries.emplace_back(entry.address.str(), entry.password.str());
    return entries;
}

} // namespace kwtest
