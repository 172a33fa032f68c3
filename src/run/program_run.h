#pragma once

#include "run/run_records.h"

namespace kw {

// One run from the banner to the end of the scan. Returns the exit code of a
// complete run; a failed file operation throws RuntimeFailure.
int runRobot(RunRecords& records);

} // namespace kw
