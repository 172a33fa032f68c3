#include "run/program_run.h"

#include "config/config_file.h"
#include "platform/directory.h"
#include "report/report.h"

#include <string>

namespace kw {

namespace {

void writeBanner(Report& report) {
    consoleLine(report, std::string(5, ' ') + repeated(lineDrawing, 36));
    consoleLine(report, "     Keywarden V 1.7/DOS");
    consoleLine(report, "       Password robot for FidoNet nodes");
    consoleLine(report, "");
    consoleLine(report, "# Hello World ;-)");
}

int endRun(Report& report) {
    consoleLine(report, "= Done, good bye.");
    logLine(report, "= End.");
    closeLog(report);
    return 0;
}

} // namespace

int runRobot(RunRecords& records) {
    Report& report = records.report;
    Configuration& configuration = records.configuration;
    writeBanner(report);
    readConfig(report, configuration);
    openLog(report, configuration.settings.logPath);

    const std::string readingNetmail = stepText("Reading Netmail:");
    logLine(report, readingNetmail);
    consoleLine(report, readingNetmail);

    const std::string netmailDir = configuration.settings.netmailDir.str();
    for (const std::string& name : listMessageFiles(netmailDir)) {
        records.currentFileName = name;
        records.request.oldPassword = ShortText();
        records.request.newPassword = ShortText();
    }
    return endRun(report);
}

} // namespace kw
