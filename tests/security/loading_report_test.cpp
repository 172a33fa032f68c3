// SPDX-License-Identifier: MIT
#include "list_texts.h"
#include "platform/runtime_failure.h"
#include "security/security_list.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

using kwtest::crlf;
using kwtest::EntryList;

namespace {

// A report whose console goes to a file and whose log is a scratch file.
struct ReportFiles {
    // The directory has to stay the first member: both paths are built from it, and members are
    // initialised in the order they are declared.
    kwtest::ScratchDir dir;
    std::string consolePath = dir / "console.txt";
    std::string logPath = dir / "robot.log";
    kw::Report report;

    ReportFiles() {
        // A fixed reading makes the stamps predictable: these numbers appear in the log as "05 Jan
        // 1999 09:04:03.07". It is set before the log is opened, so stamps taken from then on show
        // this time.
        report.clock.testReading = kw::ClockReading{1999, 1, 5, 9, 4, 3, 7};
        report.console.descriptor =
            ::open(consolePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        kw::openLog(report, logPath);
    }
    // The struct owns the descriptor opened above. The tests read both files by path while it is
    // still open.
    ~ReportFiles() { ::close(report.console.descriptor); }

    std::string console() const { return kwtest::readFile(consolePath); }
    // Looks at the last line alone, so the checks do not depend on what stands in the log before
    // it. An empty log gives an empty string, which fails a comparison instead of reading past the
    // end.
    std::string lastLogLine() const {
        const std::vector<std::string> lines = kwtest::crlfLines(kwtest::readFile(logPath));
        return lines.empty() ? std::string() : lines.back();
    }
};

kw::Settings settingsFor(const std::string& listPath, kw::SecurityListLayout layout) {
    kw::Settings settings;
    settings.securityListPath = listPath;
    settings.securityListLayout = layout;
    return settings;
}

// The text starts with a space of its own, so in the log two blanks follow the stamp: one ends the
// stamp, one begins this text.
const std::string loadingText = " " + kwtest::block + " Loading Passwords...";

} // namespace

TEST(LoadingReport, PlainListReportsItsLineCountOnTheConsoleAndOneLogLine) {
    struct Case {
        std::string listBytes;
        std::string consoleEnd;
        EntryList entries;
    };
    // The count is of lines, not entries. In the second list the comment is counted but gives no
    // entry, while the empty line is counted and gives an entry with empty address and password:
    // three lines, two entries.
    const Case cases[] = {
        {"", "(0 lines) - Ok\n", {}},
        {crlf({"; links", "1:2/3.0 secret", ""}),
         "(3 lines) - Ok\n",
         {{"1:2/3.0", "SECRET"}, {"", ""}}},
    };
    for (const Case& c : cases) {
        // New files for each list, so the console holds the output of one load and can be compared
        // whole.
        ReportFiles files;
        const std::string listPath = files.dir / "passwords.lst";
        kwtest::writeFile(listPath, c.listBytes);
        kw::SecurityTable table;
        kw::loadSecurityList(files.report, settingsFor(listPath, kw::SecurityListLayout::Plain),
                             table);
        EXPECT_EQ(files.console(), loadingText + c.consoleEnd);
        // The log line stops at the loading text; the line count and the "Ok" go to the console
        // alone.
        EXPECT_EQ(files.lastLogLine(), "05 Jan 1999 09:04:03.07 " + loadingText);
        EXPECT_EQ(kwtest::entriesOf(table), c.entries);
    }
}

TEST(LoadingReport, BlockListReportsOkWithOrWithoutSectionAndClosingLine) {
    // A whole section, one that is never closed, and a text with no section: none of them is an
    // error, and all three give the same report. The Block layout reports no line count.
    const std::string lists[] = {
        crlf({"Define Security", "Password 1:2/3.0 pw", "End"}),
        crlf({"Define Security", "Password 1:2/3.0 pw"}),
        crlf({"; no section here"}),
    };
    for (const std::string& listBytes : lists) {
        ReportFiles files;
        const std::string listPath = files.dir / "mailer.cfg";
        kwtest::writeFile(listPath, listBytes);
        kw::SecurityTable table;
        kw::loadSecurityList(files.report, settingsFor(listPath, kw::SecurityListLayout::Block),
                             table);
        EXPECT_EQ(files.console(), loadingText + " Ok\n");
        EXPECT_EQ(files.lastLogLine(), "05 Jan 1999 09:04:03.07 " + loadingText);
    }
}

TEST(LoadingReport, MissingListEndsTheRunWithError2AfterTheLoadingLine) {
    for (const kw::SecurityListLayout layout :
         {kw::SecurityListLayout::Plain, kw::SecurityListLayout::Block}) {
        ReportFiles files;
        kw::SecurityTable table;
        try {
            kw::loadSecurityList(files.report, settingsFor(files.dir / "missing.lst", layout),
                                 table);
            // Reached only when nothing was thrown. It records the failure without leaving the
            // test, so the checks below still run.
            ADD_FAILURE() << "a missing list must end the run";
        } catch (const kw::RuntimeFailure& failure) {
            EXPECT_EQ(failure.number, kw::errorNumber::fileNotFound);
        }
        // The loading line is in the log although the load failed, so it has to be written before
        // the list is opened.
        EXPECT_EQ(files.lastLogLine(), "05 Jan 1999 09:04:03.07 " + loadingText);
        // The open line's piece waits for the program entry's line end.
        EXPECT_TRUE(files.report.console.lineOpen);
        // Plays the part of the program entry, which ends the open line; the console file is
        // compared only after that.
        kw::writeConsole(files.report.console, "\n");
        EXPECT_EQ(files.console(), loadingText + "\n");
        EXPECT_TRUE(table.entries.empty());
    }
}

TEST(LoadingReport, ListInAMissingDirectoryEndsTheRunWithError3) {
    ReportFiles files;
    kw::SecurityTable table;
    try {
        // The directory "nowhere" is never created. The system's open reports ENOENT for a missing
        // file and for a missing directory alike, so the loader has to tell the two apart to give
        // different numbers.
        kw::loadSecurityList(
            files.report,
            settingsFor(files.dir / "nowhere/passwords.lst", kw::SecurityListLayout::Plain), table);
        ADD_FAILURE() << "a list in a missing directory must end the run";
    } catch (const kw::RuntimeFailure& failure) {
        EXPECT_EQ(failure.number, kw::errorNumber::pathNotFound);
    }
}
