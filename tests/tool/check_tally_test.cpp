// SPDX-License-Identifier: MIT
#include "tool/robot_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using kwtest::RobotDir;

namespace {

// Runs the tool's check command on a fresh robot directory with one limit setting and one state of
// the tally file, and compares the exit code and parts of the output. The expected parts carry a
// mark for the tally's path, which is known only once the directory exists. This helper does the
// plain substring search.
bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

// What check says of BAD_PASSWORD_LIMIT and of the tally beside the list.
TEST(ToolCheckTally, WarnsOfNoLimitAndOfATallyThatDoesNotRead) {
    struct Case {
        std::string name;
        std::string config;
        std::string tally; // "" : none; "FIFO": a FIFO
        int exitCode;
        std::vector<std::string> shown;
    };
    // Exit code 0 means no finding, 2 a warning and 1 a problem. The same FIFO gives 1 under the
    // default limit but only 2 with the limit at 0, where the warning is about the limit itself.
    // The value "five" falls back to 3, so the output shows both the limit in force and a warning
    // about the text.
    const std::vector<Case> cases = {
        {"none yet", "", "", 0, {"Bad-password tally {tally}: none yet\n"}},
        {"a good tally",
         "",
         "2:5020/1.0 3 1800000000 0123456789abcdef\n",
         0,
         {"Bad-password tally {tally}: 1 address ("}},
        {"a line that does not read",
         "",
         "2:5020/1.0 3 1800000000 0123456789abcdef\n2:5020/2.0 three 1 0123456789abcdef\n",
         2,
         {"warning: the bad-password tally {tally} line 2 does not read as 'ADDRESS COUNT LAST "
          "DIGEST': the robot passes over it and drops it at its next write; remove the line, "
          "or clear the tally with keywarden-tool unlock --all\n"}},
        {"a FIFO",
         "",
         "FIFO",
         1,
         {"problem: the bad-password tally {tally} is no regular file or cannot be read: a run "
          "would end with runtime error 5"}},
        {"no limit",
         "BAD_PASSWORD_LIMIT=0\n",
         "FIFO", // never read then
         2,
         {"  BAD_PASSWORD_LIMIT  0: bad passwords are not limited\n",
          "warning: BAD_PASSWORD_LIMIT=0: wrong old passwords are not limited, so anyone who can "
          "send netmail may guess a link's password with request after request; remove the "
          "line"}},
        {"a limit that is no number",
         "BAD_PASSWORD_LIMIT=five\n",
         "",
         2,
         {"  BAD_PASSWORD_LIMIT  3 bad passwords within 24 hours",
          ": BAD_PASSWORD_LIMIT 'five' is no number from 0 to 999, and the robot takes 3; write "
          "the number meant\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RobotDir robot;
        robot.appendConfig(c.config);
        const std::string tally = robot.dir + "/.keywarden-tally";
        // An empty tally text leaves the file absent rather than empty, which is the "none yet"
        // case.
        if (c.tally == "FIFO")
            ASSERT_EQ(::mkfifo(tally.c_str(), 0600), 0);
        else if (!c.tally.empty())
            kwtest::writeFile(tally, c.tally);
        const auto result = kwtest::runTool({"check", robot.dir});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out;
        // part is a copy because the mark in it is overwritten; the table stays as it is.
        for (std::string part : c.shown) {
            // Only the first mark is replaced, and no expected part holds more than one. 7 is the
            // length of "{tally}".
            if (const auto at = part.find("{tally}"); at != std::string::npos)
                part.replace(at, 7, tally);
            EXPECT_TRUE(holds(result.out, part)) << part << "\n" << result.out;
        }
    }
}
