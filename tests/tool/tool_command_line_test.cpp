/*
 * Pins the tool's command-line contract by comparing exit code, standard output and standard error
 * for help, version and malformed commands.
 */
#include "tool/tool_command_line.h"

#include "tool/robot_dir.h"

#include <gtest/gtest.h>

namespace {

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(ToolCommandLine, HelpAndVersion) {
    // Help must win wherever it stands, even after a command and its options, as in the last list.
    // Keep each list non-empty: the failure messages call args.front(), which is undefined on an
    // empty vector.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"check", "--help"}, {"request", "--from", "x", "-h"}}) {
        const auto result = kwtest::runTool(args);
        EXPECT_EQ(result.exitCode, 0) << args.front();
        EXPECT_EQ(result.out, std::string(kw::toolUsage())) << args.front();
        EXPECT_EQ(result.err, "");
    }
    const auto version = kwtest::runTool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // Adjacent literals are joined at compile time, so KEYWARDEN_VERSION has to expand to a string
    // literal.
    EXPECT_EQ(version.out, "keywarden-tool " KEYWARDEN_VERSION "\n");
}

TEST(ToolCommandLine, UsageErrorsExitWith64OnStandardError) {
    struct Case {
        std::vector<std::string> args;
        std::string complaint;
    };
    // The first case passes no arguments at all, so failures are labelled with the complaint, not
    // the first argument.
    const std::vector<Case> cases = {
        {{}, "keywarden-tool: a command is needed\n"},
        {{"inspect"}, "keywarden-tool: unknown command 'inspect'\n"},
        {{"check", "--quiet"}, "keywarden-tool: check: unknown option --quiet\n"},
        {{"check", "a", "b"}, "keywarden-tool: check: give at most one robot directory\n"},
        {{"show", "--reveal=yes", "x.msg"}, "keywarden-tool: show: unknown option --reveal=yes\n"},
    };
    for (const Case& c : cases) {
        const auto result = kwtest::runTool(c.args);
        EXPECT_EQ(result.exitCode, 64) << c.complaint;
        EXPECT_EQ(result.out, "") << c.complaint;
        // A substring match, because standard error must also carry the help hint checked next.
        EXPECT_TRUE(holds(result.err, c.complaint)) << result.err;
        EXPECT_TRUE(holds(result.err, "try 'keywarden-tool --help'")) << result.err;
    }
}
