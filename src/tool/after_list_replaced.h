#pragma once

#include "config/settings.h"
#include "tool/tool_output.h"

namespace kw {

// What follows a change of the list that the operator made with edit, as it
// follows a run's change: the AFTER_CHANGE command (so that the mailer reads
// the new list), with its report lines on standard output. Returns the exit
// code the edit ends with: 1 when the command was due and failed (the
// change stands, the reload stays due for the next run).
int afterListReplaced(ToolOutput& output, const Settings& settings);

} // namespace kw
