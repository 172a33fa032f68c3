#include "tool/check_command.h"

#include "support/tree_snapshot.h"
#include "tool/robot_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

using kwtest::RobotDir;

namespace {

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(ToolCheck, AGoodDirectoryWouldWorkAndNothingChanges) {
    RobotDir robot;
    const auto before = kwtest::treeSnapshot(robot.root.path);
    const auto result = kwtest::runTool({"check", robot.dir});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(holds(result.out, "\nA run would work.\n")) << result.out;
    EXPECT_TRUE(holds(result.out, "1 lines, 1 entries load")) << result.out;
    EXPECT_TRUE(holds(result.out, "  2:5020/9.1, zone 2\n")) << result.out;
    EXPECT_FALSE(holds(result.out, "warning:")) << result.out;
    EXPECT_FALSE(holds(result.out, "SECRET")) << "a password was shown";
    EXPECT_EQ(kwtest::treeSnapshot(robot.root.path), before);
}

TEST(ToolCheck, WithoutADirectoryItChecksTheDirectoryItWasStartedFrom) {
    RobotDir robot;
    const std::string link = robot.dir + "/keywarden-tool";
    std::filesystem::create_symlink(KEYWARDEN_TOOL_BINARY, link);
    const auto result = kwtest::runCommand({link, "check"});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_TRUE(holds(result.out, "configuration " + robot.dir + "/keyswap.cfg")) << result.out;
}

TEST(ToolCheck, EachMistakeIsNamedWithTheExitCodeItDeserves) {
    struct Case {
        std::string name;
        std::function<void(const RobotDir&)> spoil;
        int exitCode;
        std::string finding; // a part of the finding's line
    };
    const std::vector<Case> cases = {
        {"unknown key", [](const RobotDir& r) { r.appendConfig("ROBOT_ADRESS=2,2:5020/9.2\n"); }, 2,
         "warning: keyswap.cfg line {appended}: the robot knows no key ROBOT_ADRESS"},
        {"line without =",
         [](const RobotDir& r) { r.appendConfig("NETMAIL /var/spool/netmail\n"); }, 2,
         "warning: keyswap.cfg line {appended} 'NETMAIL /var/spool/netmail' has no \"=\""},
        {"line without key", [](const RobotDir& r) { r.appendConfig("=2,2:5020/9.2\n"); }, 2,
         "warning: keyswap.cfg line {appended} '=2,2:5020/9.2' has no key"},
        {"no NETMAIL", [](const RobotDir& r) { r.setConfigLine("NETMAIL", ""); }, 1,
         "problem: no NETMAIL (or an empty value): the run would scan \"/\""},
        {"netmail directory missing", [](const RobotDir& r) { std::filesystem::remove(r.netmail); },
         1, "/robot/netmail/ does not exist"},
        {"no ROBOT_ADDRESS", [](const RobotDir& r) { r.setConfigLine("ROBOT_ADDRESS", ""); }, 1,
         "problem: no ROBOT_ADDRESS line"},
        {"empty ROBOT_ADDRESS",
         [](const RobotDir& r) { r.setConfigLine("ROBOT_ADDRESS", "ROBOT_ADDRESS="); }, 1,
         "a ROBOT_ADDRESS line has an empty address: no message ever matches it\nproblem: no "
         "usable ROBOT_ADDRESS"},
        {"robot address with leading zero",
         [](const RobotDir& r) { r.setConfigLine("ROBOT_ADDRESS", "ROBOT_ADDRESS=2,2:05020/9.1"); },
         1, "'2:05020/9.1' is no address text"},
        {"robot at point 0",
         [](const RobotDir& r) { r.setConfigLine("ROBOT_ADDRESS", "ROBOT_ADDRESS=2,2:5020/9"); }, 2,
         "warning: robot address 2:5020/9.0 is a node's own address at point 0"},
        {"template key missing", [](const RobotDir& r) { r.setConfigLine("OK_ANSWER", ""); }, 1,
         "problem: no OK_ANSWER template: such a request would stay unanswered"},
        {"template file missing",
         [](const RobotDir& r) { std::filesystem::remove(r.dir + "/badpass.txt"); }, 1,
         "/robot/badpass.txt is missing: such a request would stay unanswered"},
        {"template outside",
         [](const RobotDir& r) {
             kwtest::writeFile(r.root / "help.txt", "Help\n");
             r.setConfigLine("HELP_ANSWER", "HELP_ANSWER=../help.txt");
         },
         2, "lies outside the robot's directory"},
        {"Plain list without CFG_TYPE", [](const RobotDir& r) { r.setConfigLine("CFG_TYPE", ""); },
         1, "problem: the list holds address-password lines, but without CFG_TYPE=MAIL"},
        {"Block file without section and CFG_TYPE",
         [](const RobotDir& r) {
             r.setConfigLine("CFG_TYPE", "");
             kwtest::writeFile(r.list, "# no entries here\n");
         },
         2, "warning: the list holds no Define Security section"},
        {"Define Security with CFG_TYPE=MAIL",
         [](const RobotDir& r) {
             kwtest::writeFile(r.list, "Define Security\n Password 2:5020/1.0 SECRET\nEnd\n");
         },
         1,
         "problem: CFG_TYPE=MAIL reads the list as address-password lines, but it holds a "
         "Define Security section"},
        {"CR LF list",
         [](const RobotDir& r) { kwtest::writeFile(r.list, "2:5020/1.0 SECRET\r\n"); }, 2,
         "warning: the list's lines end with CR LF"},
        {"entry without point",
         [](const RobotDir& r) {
             kwtest::writeFile(r.list, "2:5020/1.0 SECRET\n2:5020/2 OTHER\n2:5020/3 MORE\n");
         },
         2, "warning: 2 entries have no point part (2:5020/2, ...)"},
        {"list readable by everyone", [](const RobotDir& r) { ::chmod(r.list.c_str(), 0644); }, 2,
         "is readable by everyone (mode 0644)"},
        {"list missing", [](const RobotDir& r) { std::filesystem::remove(r.list); }, 1,
         "problem: the security list cannot be read: cannot open"},
        {"no PASSWORD", [](const RobotDir& r) { r.setConfigLine("PASSWORD", ""); }, 1,
         "problem: no PASSWORD line"},
        {"log in a missing directory",
         [](const RobotDir& r) { r.setConfigLine("LOG", "LOG=" + r.root / "nolog/keywarden.log"); },
         1, "/nolog does not exist: the run would end with runtime error 3"},
        {"no keywarden in the directory",
         [](const RobotDir& r) { std::filesystem::remove(r.dir + "/keywarden"); }, 2,
         "warning: no keywarden in"},
        {"no configuration", [](const RobotDir& r) { std::filesystem::remove(r.config); }, 1,
         "problem: the configuration cannot be read: cannot open"},
    };
    for (const Case& c : cases) {
        RobotDir robot;
        const std::string config = kwtest::readFile(robot.config);
        // The number of a line appended to the configuration.
        const std::string appended =
            std::to_string(std::count(config.begin(), config.end(), '\n') + 1);
        std::string finding = c.finding;
        if (const std::size_t at = finding.find("{appended}"); at != std::string::npos)
            finding.replace(at, std::string("{appended}").size(), appended);
        c.spoil(robot);
        const auto before = kwtest::treeSnapshot(robot.root.path);
        const auto result = kwtest::runTool({"check", robot.dir});
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name << "\n" << result.out;
        EXPECT_TRUE(holds(result.out, finding)) << c.name << "\n" << result.out;
        const std::string verdict = c.exitCode == 1   ? "A run would not work: "
                                    : c.exitCode == 2 ? "A run would work, with "
                                                      : "A run would work.";
        EXPECT_TRUE(holds(result.out, verdict)) << c.name;
        EXPECT_FALSE(holds(result.out, "SECRET")) << c.name << ": a password was shown";
        EXPECT_EQ(kwtest::treeSnapshot(robot.root.path), before) << c.name;
    }
}

TEST(ToolCheck, AListRewriteKeepsWhatTheRunningUserCanGiveBack) {
    using kw::OwnerAfterRewrite;
    struct Case {
        std::string name;
        kw::ListOwnership facts;
        OwnerAfterRewrite expected;
    };
    const uid_t robot = 1000;
    const uid_t mailer = 1001;
    const std::vector<Case> cases = {
        {"root keeps everything", {0, false, mailer, false, 0600}, OwnerAfterRewrite::Kept},
        {"own list, own group", {robot, true, robot, true, 0600}, OwnerAfterRewrite::Kept},
        {"own list, foreign group",
         {robot, false, robot, true, 0640},
         OwnerAfterRewrite::GroupLost},
        {"mailer's list, shared group with owner's bits",
         {robot, true, mailer, true, 0660},
         OwnerAfterRewrite::OwnerReplaced},
        {"mailer's list, group bits less than the owner's",
         {robot, true, mailer, true, 0640},
         OwnerAfterRewrite::Refused},
        {"mailer's list, owner not in the group",
         {robot, true, mailer, false, 0660},
         OwnerAfterRewrite::Refused},
        {"mailer's list, robot not in the group",
         {robot, false, mailer, true, 0660},
         OwnerAfterRewrite::Refused},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kw::ownerAfterRewrite(c.facts), c.expected) << c.name;
}
