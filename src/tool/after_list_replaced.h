#pragma once

#include "config/settings.h"
#include "tool/tool_output.h"

namespace kw {

// What follows a change of the list that the operator made with edit, as it
// follows a run's change: the command the configuration names for it (so
// that the mailer reads the new list). Nothing yet; returns the exit code the
// edit ends with.
int afterListReplaced(ToolOutput& output, const Settings& settings);

} // namespace kw
