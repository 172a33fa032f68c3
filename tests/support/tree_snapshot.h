// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <string>

namespace kwtest {

// Every file and link below a directory, by relative path: its bytes (a
// link: "-> target"; a directory: "<dir>") and its permission bits.
std::map<std::string, std::string> treeSnapshot(const std::string& directory);

} // namespace kwtest
