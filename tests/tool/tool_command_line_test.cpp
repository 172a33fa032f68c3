// SPDX-License-Identifier: MIT
#include "tool/tool_command_line.h"

#include "tool/robot_dir.h"

#include <gtest/gtest.h>

namespace {

// Checks the parts of the command line that the tool's commands share: help, version and usage
// errors. Each test runs the built tool and looks at the exit code and at both output streams.
// Help goes to standard output with code 0 and must equal this text to the letter, so a change to
// the tool's help needs the same change here. Usage errors go to standard error with code 64 and
// leave standard output empty.
const std::string usage =
    "Usage: keywarden-tool COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  init [--address ADDR] [--netmail DIR] DIR\n"
    "                 create a robot directory: keyswap.cfg, templates, an empty\n"
    "                 security list and a link to keywarden; never overwrites\n"
    "  check [--mailer-user USER] [--binkd FILE] [--crashmail FILE] [DIR]\n"
    "                 report what a run of the robot in DIR would find, and what\n"
    "                 binkd's and crashmail's files hold against it; exit 0 when\n"
    "                 a run would work, 1 when not, 2 for warnings only\n"
    "  edit [DIR]     edit the security list safely: with the robot's locks held,\n"
    "                 in $VISUAL or $EDITOR (else vi), checked, replaced whole\n"
    "  show [--reveal] [--dir DIR] FILE.msg...\n"
    "                 print stored messages readably; the subject of a request\n"
    "                 to the robot of DIR is masked unless --reveal is given\n"
    "  status [DIR]   show the node at a glance: a run at work, the links, locked-out\n"
    "                 addresses, a reload due, staged answers, waiting requests;\n"
    "                 exit 0 when nothing needs you, 2 when something does\n"
    "  unlock ADDRESS [DIR] | unlock --all [DIR]\n"
    "                 remove an address (or all) from the bad-password tally, so\n"
    "                 that its password changes are judged again\n"
    "  request --from ADDR --to ADDR [--from-name NAME] [--to-name NAME]\n"
    "          [--local] --subject TEXT|- NETMAILDIR\n"
    "                 write a netmail message as a tosser stores one it received;\n"
    "                 with --subject - the subject is read from standard input;\n"
    "                 --local marks it Local, for a link's own netmail directory,\n"
    "                 whose tosser then sends it (never at the robot's node: its\n"
    "                 tosser would send the robot a second copy)\n"
    "\n"
    "  -h, --help     print this text;  --version  print the version\n"
    "\n"
    "DIR defaults to the directory of the keywarden next to keywarden-tool.\n"
    "See keywarden-tool(1).\n";

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(ToolCommandLine, HelpAndVersion) {
    // Help is also honoured after a command, and even where that command's own arguments are
    // incomplete, as with request, which here lacks --to, --subject and a directory.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"check", "--help"}, {"request", "--from", "x", "-h"}}) {
        const auto result = kwtest::runTool(args);
        EXPECT_EQ(result.exitCode, 0) << args.front();
        EXPECT_EQ(result.out, usage) << args.front();
        EXPECT_EQ(result.err, "");
    }
    const auto version = kwtest::runTool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // The pieces are joined at compile time, so KEYWARDEN_VERSION must be defined as a string
    // literal.
    EXPECT_EQ(version.out, "keywarden-tool " KEYWARDEN_VERSION "\n");
}

TEST(ToolCommandLine, UsageErrorsExitWith64OnStandardError) {
    struct Case {
        std::vector<std::string> args;
        std::string complaint;
    };
    // The empty list runs the tool with no argument at all. In the last case --reveal takes no
    // value, so the whole word --reveal=yes is reported as unknown instead of being read as
    // --reveal.
    const std::vector<Case> cases = {
        {{}, "keywarden-tool: a command is needed\n"},
        {{"inspect"}, "keywarden-tool: unknown command 'inspect'\n"},
        {{"check", "--quiet"}, "keywarden-tool: check: unknown option --quiet\n"},
        {{"check", "a", "b"}, "keywarden-tool: check: give at most one robot directory\n"},
        {{"show", "--reveal=yes", "x.msg"}, "keywarden-tool: show: unknown option --reveal=yes\n"},
    };
    for (const Case& c : cases) {
        const auto result = kwtest::runTool(c.args);
        // The complaint labels a failure here, not args.front() as in the test above, because the
        // first case has no arguments and front() on an empty vector is undefined.
        EXPECT_EQ(result.exitCode, 64) << c.complaint;
        EXPECT_EQ(result.out, "") << c.complaint;
        // Only a part is compared, since the hint to try --help is printed along with the
        // complaint.
        EXPECT_TRUE(holds(result.err, c.complaint)) << result.err;
        EXPECT_TRUE(holds(result.err, "try 'keywarden-tool --help'")) << result.err;
    }
}
