#include "config/config_file.h"
#include "platform/program_path.h"
#include "platform/runtime_failure.h"
#include "replies/run_records.h"
#include "report/report.h"
#include "run/command_line.h"
#include "run/program_run.h"

#include <new>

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
        try {
            if (records.report.console.lineOpen)
                kw::writeConsole(records.report.console, "\n");
            kw::writeConsole(records.report.console, kw::runtimeErrorLine(failure) + "\n");
        } catch (const kw::RuntimeFailure&) {
            // Standard output itself failed; the exit code still tells.
        }
        return failure.number;
    } catch (const std::bad_alloc&) {
        try {
            kw::writeConsole(records.report.console, "Runtime error 203 at memory.\n");
        } catch (const kw::RuntimeFailure&) {
        }
        return kw::errorNumber::outOfMemory;
    }
}
