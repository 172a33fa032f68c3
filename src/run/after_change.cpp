// SPDX-License-Identifier: MIT
#include "run/after_change.h"

#include "platform/child_process.h"
#include "security/reload_marker.h"

#include <string>

namespace kw {

namespace {

// The command's time, and its group's after SIGTERM: a command that hangs
// must not hold the run's locks for ever.
constexpr CommandTimeLimit afterChangeLimit{std::chrono::seconds(60), std::chrono::seconds(5)};

// In a group of its own, ended with everything it started when out of time;
// what it prints goes to standard error, out of the report.
const ChildOptions afterChangeOptions{ChildGroup::Own, afterChangeLimit, true, true};

// Without an open log the step still reaches the console.
void reportStep(Report& report, const std::string& line) {
    if (report.log.file.isOpen())
        logLine(report, line);
    consoleLine(report, line);
}

// Shown by a quiet console too, since it makes the run end with 1.
void reportFailure(Report& report, const std::string& line) {
    if (report.log.file.isOpen())
        logLine(report, line);
    consoleFailureLine(report, line);
}

std::string failureText(const ShellCommandResult& result) {
    switch (result.end) {
    case CommandEnd::Exited:
        return "AFTER_CHANGE ended with exit code " + std::to_string(result.number);
    case CommandEnd::Signalled:
        return "AFTER_CHANGE ended by signal " + std::to_string(result.number);
    case CommandEnd::TimedOut:
        return "AFTER_CHANGE did not end within " +
               std::to_string(
                   std::chrono::duration_cast<std::chrono::seconds>(afterChangeLimit.run).count()) +
               " seconds";
    case CommandEnd::NotStarted:
        break;
    }
    return "AFTER_CHANGE could not be started";
}

} // namespace

bool runAfterChangeIfDue(const Settings& settings, Report& report) {
    if (!reloadIsDue(settings))
        return true;
    reportStep(report, stepText("Running AFTER_CHANGE"));
    const ShellCommandResult result =
        runShellCommand(settings.afterChange.str(), {}, afterChangeOptions);
    if (result.end == CommandEnd::Exited && result.number == 0) {
        clearReloadDue(settings, report);
        return true;
    }
    reportFailure(report, stepText(failureText(result)));
    return false;
}

} // namespace kw
