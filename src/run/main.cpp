// SPDX-License-Identifier: MIT
#include "config/config_file.h"
#include "platform/paths.h"
#include "platform/runtime_failure.h"
#include "report/report.h"
#include "run/command_line.h"
#include "run/program_run.h"

#include <new>
#include <string>

namespace {

// Ends a failed run: the "Runtime error" line on standard output and in an
// open log file; the exit code is the error number.
int endWithFailure(kw::Report& report, const kw::RuntimeFailure& failure) {
    const std::string line = kw::runtimeErrorLine(failure);
    // A quiet run shows its failure all the same, and nothing before it.
    report.console.quiet = false;
    try {
        if (report.console.lineOpen)
            kw::writeConsole(report.console, "\n");
        kw::writeConsole(report.console, line + "\n");
    } catch (const kw::RuntimeFailure&) {
        // Standard output itself failed; the log and the exit code still tell.
    }
    kw::logRunFailure(report, line);
    return failure.number;
}

} // namespace

// Program entry: without arguments (or with --quiet) one run; a failed file
// operation ends the run with "Runtime error N at LOCATION." and exit code N.
int main(int argc, char** argv) {
    const auto request = kw::commandLineRequest(argc, argv);
    if (request != kw::CommandLineRequest::Run && request != kw::CommandLineRequest::QuietRun)
        return kw::answerCommandLine(request, argc, argv);
    kw::RunRecords records;
    records.report.console.quiet = request == kw::CommandLineRequest::QuietRun;
    try {
        records.configuration.programDirectory = kw::programDirectory(kw::ownProgramPath(argv[0]));
        return kw::runRobot(records);
    } catch (const kw::RuntimeFailure& failure) {
        return endWithFailure(records.report, failure);
    } catch (const std::bad_alloc&) {
        return endWithFailure(records.report,
                              kw::RuntimeFailure{kw::errorNumber::outOfMemory, "memory"});
    } catch (const std::exception& unexpected) {
        return endWithFailure(
            records.report,
            kw::RuntimeFailure{kw::errorNumber::unexpectedFailure,
                               std::string("unexpected failure: ") + unexpected.what()});
    } catch (...) {
        return endWithFailure(records.report, kw::RuntimeFailure{kw::errorNumber::unexpectedFailure,
                                                                 "unexpected failure"});
    }
}
