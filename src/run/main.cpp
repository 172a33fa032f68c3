#include "config/config_file.h"
#include "platform/program_path.h"
#include "platform/runtime_failure.h"
#include "report/report.h"
#include "run/command_line.h"
#include "run/program_run.h"
#include "run/run_records.h"

#include <new>
#include <string>

namespace {

// Ends a failed run: the "Runtime error" line on standard output and in an
// open log file; the exit code is the error number.
int endWithFailure(kw::Report& report, const kw::RuntimeFailure& failure) {
    const std::string line = kw::runtimeErrorLine(failure);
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

// Program entry: without arguments one run; a failed file operation ends the
// run with "Runtime error N at LOCATION." and exit code N.
int main(int argc, char** argv) {
    if (const auto request = kw::commandLineRequest(argc, argv);
        request != kw::CommandLineRequest::Run)
        return kw::answerCommandLine(request, argc, argv);
    kw::RunRecords records;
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
