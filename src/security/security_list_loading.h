#pragma once

#include "config/settings.h"
#include "report/report.h"
#include "security/security_table.h"

#include <cstddef>
#include <string_view>

namespace kw {

// Reads the list file named by the settings in their layout into the table
// and reports: " ■ Loading Passwords..." to log and console, then on the
// console "(N lines) - Ok" (Plain) or " Ok" (Block). A file error ends the run.
void loadSecurityList(Report& report, const Settings& settings, SecurityTable& table);

// The entries of a Plain list's bytes, appended to the table; the result is
// the number of lines read, comments and empty lines included.
std::size_t loadPlainEntries(std::string_view listBytes, SecurityTable& table);

// The entries of the first Block section in the bytes, appended to the table.
void loadBlockEntries(std::string_view listBytes, SecurityTable& table);

} // namespace kw
