#pragma once

#include "config/settings.h"
#include "report/report.h"
#include "security/security_table.h"

namespace kw {

// Reads the list file named by the settings in their layout into the table
// and reports: " ■ Loading Passwords..." to log and console, then on the
// console "(N lines) - Ok" (Plain) or " Ok" (Block). A file error ends the run.
void loadSecurityList(Report& report, const Settings& settings, SecurityTable& table);

} // namespace kw
