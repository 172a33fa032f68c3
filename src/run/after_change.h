// SPDX-License-Identifier: MIT
#pragma once

#include "config/settings.h"
#include "report/report.h"

namespace kw {

// The exit code of a run whose AFTER_CHANGE command failed; the change of
// the list stands.
constexpr int afterChangeFailedExitCode = 1;

// Tells the list's readers of a change: when AFTER_CHANGE is set and a
// reload is due (the marker beside the list, made before the list was
// replaced, by this run or by one killed or failed before), reports
// " ■ Running AFTER_CHANGE", runs the command through /bin/sh -c with its
// output on standard error, and removes the marker when it ends with 0.
// Otherwise it reports " ■ AFTER_CHANGE ended with exit code N", "... ended
// by signal N" or "... could not be started", and the marker stays for the
// next run. Lines go to the log (when it is open) and then to the console.
// Returns false only when the command was due and did not end with 0.
// A run calls it once at its end.
bool runAfterChangeIfDue(const Settings& settings, Report& report);

} // namespace kw
