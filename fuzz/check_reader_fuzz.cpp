// SPDX-License-Identifier: MIT
// keywarden-tool check on a scratch robot directory made from the input:
// any configuration, security list and stored message. Properties: check
// changes nothing; its report has one finding per line, as many "problem:"
// and "warning:" lines as it counts; when it finds no problem, everything a
// run reads is there (the list, the five templates, a listable netmail
// directory, a robot address, a log that can be opened) and a run of the
// robot ends with exit code 0; and a missing template, list or netmail
// directory is always a problem.
//
// Input: a byte of flags (bit 0: a keywarden program in the directory,
// bit 1: the templates exist, bit 2: the netmail directory exists), then the
// configuration, a zero byte, the list, a zero byte, a stored message in
// the netmail directory. Paths are taken relative to the robot directory;
// a configuration naming a path outside it (absolute, or with "..") is
// skipped, so that check looks at nothing but the scratch directory.

#include "config/config_file.h"
#include "fuzz_check.h"
#include "fuzz_scratch.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/runtime_failure.h"
#include "run/program_run.h"
#include "tool/check_command.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

bool staysInside(const kw::ShortText& path, bool relativeToProgram) {
    if (path.view().find("..") != std::string_view::npos)
        return false;
    return relativeToProgram || path.empty() || path.at(0) != '/';
}

bool canRead(const std::string& path) {
    try {
        kw::readWholeFile(path);
        return true;
    } catch (const kw::RuntimeFailure&) {
        return false;
    }
}

bool canList(const std::string& path) {
    try {
        kw::listMessageFiles(path);
        return true;
    } catch (const kw::RuntimeFailure&) {
        return false;
    }
}

// One run of the robot in the directory, its console and a log on standard
// output going to a file: true when it ends with exit code 0.
bool runsCleanly(const std::string& programDir) {
    fuzz::CapturedOutput console("run-console");
    std::fflush(stdout);
    const int savedOut = ::dup(1);
    FUZZ_CHECK(savedOut >= 0 && ::dup2(console.fd, 1) == 1);
    int code = -1;
    try {
        kw::RunRecords records;
        records.configuration.programDirectory = programDir;
        records.report.console.descriptor = console.fd;
        records.report.console.charset = kw::ConsoleCharset::Bytes;
        code = kw::runRobot(records);
    } catch (const kw::RuntimeFailure& failure) {
        ::dup2(savedOut, 1);
        std::fprintf(stderr, "the run failed: %s\n", kw::runtimeErrorLine(failure).c_str());
    }
    ::dup2(savedOut, 1);
    ::close(savedOut);
    return code == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const auto parts =
        fuzz::pieces(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), 3);
    kw::Settings settings;
    kw::RobotAkaTable robotAkas;
    kw::applyConfigText(parts[0], settings, robotAkas);
    const kw::ShortText* const templates[] = {&settings.helpAnswerFile, &settings.okAnswerFile,
                                              &settings.badAddressFile, &settings.badPasswordFile,
                                              &settings.newAddressFile};
    const bool netmailGiven = !settings.netmailDir.empty();
    if ((netmailGiven && !staysInside(settings.netmailDir, false)) ||
        !staysInside(settings.securityListPath, false) || !staysInside(settings.logPath, false) ||
        !staysInside(settings.robotIn, false))
        return 0;
    for (const kw::ShortText* name : templates)
        if (!staysInside(*name, true))
            return 0;

    const std::string robotDir = fuzz::freshDirectory("check");
    const fuzz::InDirectory inside(robotDir);
    fuzz::writeFile("keyswap.cfg", parts[0]);
    if (data[0] & 1)
        fuzz::writeFile("keywarden", "");
    if (data[0] & 2)
        for (const char* name : {"help.txt", "ok.txt", "badaddr.txt", "badpass.txt", "newaddr.txt"})
            fuzz::writeFile(name, "Template\n");
    fuzz::writeFile("passwords.lst", parts[1]);
    if (data[0] & 4) {
        FUZZ_CHECK(::mkdir("netmail", 0755) == 0);
        fuzz::writeFile("netmail/7.msg", parts[2]);
    }

    const std::string before = fuzz::treeSnapshot(robotDir);
    const kw::CheckResult result = kw::checkRobotDirectory(robotDir);
    FUZZ_CHECK(fuzz::treeSnapshot(robotDir) == before);

    int problems = 0;
    int warnings = 0;
    for (const std::string& line : result.lines) {
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
        problems += line.starts_with("problem: ");
        warnings += line.starts_with("warning: ");
    }
    FUZZ_CHECK(problems == result.problems && warnings == result.warnings);
    FUZZ_CHECK(kw::checkExitCode(result) == (problems > 0 ? 1 : warnings > 0 ? 2 : 0));

    // What a run reads, against what check said of it.
    const std::string programDir = robotDir + "/";
    bool templatesReadable = true;
    for (const kw::ShortText* name : templates)
        templatesReadable = templatesReadable && !name->empty() &&
                            kw::fileStatus(kw::pathInDirectory(programDir, name->view())).regular &&
                            canRead(kw::pathInDirectory(programDir, name->view()));
    const std::string list = settings.securityListPath.str();
    const bool listReadable =
        !list.empty() && kw::fileStatus(list).regular && canRead(settings.securityListPath.str());
    const std::string netmail = settings.netmailDir.str();
    const bool netmailListable =
        netmailGiven && kw::fileStatus(netmail).directory && canList(netmail);
    if (!templatesReadable || !listReadable || !netmailListable || robotAkas.entries.empty())
        FUZZ_CHECK(result.problems > 0);
    if (result.problems == 0 && !settings.logPath.empty()) {
        const kw::FileStatus log = kw::fileStatus(settings.logPath.str());
        FUZZ_CHECK(log.exists ? log.regular
                              : kw::fileStatus(kw::directoryOf(settings.logPath.str())).directory);
    }
    // And a run then works.
    if (result.problems == 0)
        FUZZ_CHECK(runsCleanly(programDir));
    return 0;
}
