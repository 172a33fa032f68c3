// SPDX-License-Identifier: MIT
#include "tool/neighbour_checks.h"

#include "config/config_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::string example(const std::string& name) {
    std::ifstream in(std::string(KEYWARDEN_HUB_EXAMPLES) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The text with its first occurrence of from replaced; the test fails when
// the example no longer holds it.
std::string edited(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "the example no longer holds: " << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

std::size_t lineOf(const std::string& text, const std::string& part) {
    const std::size_t at = text.find(part);
    return 1 + static_cast<std::size_t>(
                   std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

// The robot of the hub examples, with the links of passwords.lst.
kw::RobotSide exampleRobot() {
    kw::RobotSide robot;
    kw::applyConfigText(example("keyswap.cfg"), robot.settings, robot.robotAkas, nullptr);
    robot.listedAddresses = {"2:5020/1.0", "2:5020/2.0"};
    return robot;
}

struct Files {
    std::string binkd = example("binkd.cfg");
    std::string prefs = example("crashmail.prefs");
    std::string mailRun = example("mail-run");
};

std::vector<kw::Finding> judge(const Files& files, const kw::RobotSide& robot) {
    kw::BinkdSide binkd;
    std::vector<kw::Finding> found =
        kw::binkdConfigFindings("binkd.cfg", files.binkd, robot, binkd);
    const auto prefs =
        kw::crashmailPrefsFindings("crashmail.prefs", files.prefs, robot, binkd, {files.mailRun});
    found.insert(found.end(), prefs.begin(), prefs.end());
    return found;
}

std::string shown(const std::vector<kw::Finding>& found) {
    std::string text;
    for (const auto& finding : found)
        text += (finding.problem ? "problem: " : "warning: ") + finding.text + "\n";
    return text;
}

} // namespace

TEST(NeighbourChecks, TheHubExamplesAgreeWithTheRobot) {
    Files files;
    const auto found = judge(files, exampleRobot());
    EXPECT_TRUE(found.empty()) << shown(found);
}

// Each mistake in binkd's or crashmail's file, or in the mail routine: a
// problem when it stops a link's sessions or the robot's answers, else a
// warning; named with its file and line (0: the file as a whole) and what
// to do.
TEST(NeighbourChecks, EachMistakeIsNamedWithItsLineAndWhatToDo) {
    enum class In { Binkd, Prefs, MailRun };
    struct Case {
        In in;
        std::string from, to;
        bool problem;
        std::string file;
        std::string lineText; // the line the finding names; empty: none
        std::string says;
    };
    const std::string list = "passwords /var/spool/ftn/keywarden/passwords.lst";
    const Case cases[] = {
        {In::Binkd, list, "passwords /etc/binkd/passwords", true, "binkd.cfg",
         "passwords /etc/binkd/passwords", "not the robot's list"},
        {In::Binkd, list, "", false, "binkd.cfg", "", "no passwords line"},
        {In::Binkd, "iport binkp", "node 2:5020/1@fidonet -nr hub.example SECRET\niport binkp",
         true, "binkd.cfg", "node 2:5020/1@fidonet", "gives the listed link 2:5020/1.0 a password"},
        {In::Binkd, "iport binkp", "node 5020/2 link2.example SECRET\niport binkp", true,
         "binkd.cfg", "node 5020/2", "listed link 2:5020/2.0"},
        {In::Binkd, "pid-file /run/ftn/binkd.pid", "pid-file /run/binkd.pid", false, "binkd.cfg",
         "pid-file /run/binkd.pid", "AFTER_CHANGE does not name the pid-file"},
        {In::Binkd, "pid-file /run/ftn/binkd.pid", "", false, "binkd.cfg", "", "no pid-file line"},
        {In::Prefs, "MSG \"/var/spool/ftn/netmail\"", "MSG \"/var/spool/ftn/mail\"", true,
         "crashmail.prefs", "NETMAIL \"NETMAIL\"", "not the robot's NETMAIL"},
        {In::Prefs, "\nIMPORT 2:5020/9.1", "", true, "crashmail.prefs", "NETMAIL \"NETMAIL\"",
         "no IMPORT 2:5020/9.1"},
        {In::Prefs, "\nIMPORT 2:5020/9.1", "\nAREA \"X\" 2:5020/9.0 MSG \"/x\"\nIMPORT 2:5020/9.1",
         true, "crashmail.prefs", "NETMAIL \"NETMAIL\"", "no IMPORT 2:5020/9.1"},
        {In::Prefs, "\nROUTE ", "\n; ROUTE ", false, "crashmail.prefs", "", "no ROUTE line"},
        {In::Prefs, "\nMSG_HIGHWATER", "\n", false, "crashmail.prefs", "", "no MSG_HIGHWATER"},
        {In::Prefs, "INBOUND \"/var/spool/ftn/inb\"", "INBOUND \"/var/spool/ftn/in\"", false,
         "crashmail.prefs", "INBOUND", "not binkd's inbound /var/spool/ftn/inb (binkd.cfg line"},
        {In::MailRun, "TOSSDIR", "TOSS", false, "crashmail.prefs", "",
         "tosses binkd's insecure inbound /var/spool/ftn/insecure"},
    };
    const kw::RobotSide robot = exampleRobot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.to);
        Files files;
        std::string& text = c.in == In::Binkd   ? files.binkd
                            : c.in == In::Prefs ? files.prefs
                                                : files.mailRun;
        text = edited(text, c.from, c.to);
        const auto found = judge(files, robot);
        ASSERT_EQ(found.size(), 1u) << shown(found);
        EXPECT_EQ(found[0].problem, c.problem) << shown(found);
        const std::string& named = c.file == "binkd.cfg" ? files.binkd : files.prefs;
        const std::string at =
            c.lineText.empty()
                ? c.file + ": "
                : c.file + " line " + std::to_string(lineOf(named, c.lineText)) + ": ";
        EXPECT_EQ(found[0].text.substr(0, at.size()), at) << shown(found);
        EXPECT_NE(found[0].text.find(c.says), std::string::npos) << shown(found);
    }
}

// A robot address that is one of crashmail's own (here the node's, besides
// the point) needs no IMPORT: crashmail keeps netmail to itself in the
// netmail area.
TEST(NeighbourChecks, ARobotAtTheTossersOwnAddressNeedsNoImport) {
    kw::RobotSide robot = exampleRobot();
    kw::applyConfigText("ROBOT_ADDRESS=2,2:5020/9\n", robot.settings, robot.robotAkas, nullptr);
    Files files;
    const auto found = judge(files, robot);
    EXPECT_TRUE(found.empty()) << shown(found);
    files.prefs = edited(files.prefs, "AKA 2:5020/9.0", "AKA 2:5020/8.0");
    const auto withoutAka = judge(files, robot);
    ASSERT_EQ(withoutAka.size(), 1u) << shown(withoutAka);
    EXPECT_NE(withoutAka[0].text.find("no IMPORT 2:5020/9.0"), std::string::npos)
        << shown(withoutAka);
}

// Sessions without a password of the link's own, and nodes that are not
// links, are no business of the robot's.
TEST(NeighbourChecks, NodeLinesWithoutAPasswordOrForStrangersAreFine) {
    const kw::RobotSide robot = exampleRobot();
    for (const std::string node :
         {"node 2:5020/1 -nr link1.example -", "node 2:5020/1 link1.example",
          "node 2:5020/7 stranger.example SECRET",
          "node 2:5020/1 -pipe \"ssh x\" link1.example - i"}) {
        Files files;
        files.binkd = edited(files.binkd, "iport binkp", node + "\niport binkp");
        const auto found = judge(files, robot);
        EXPECT_TRUE(found.empty()) << node << "\n" << shown(found);
    }
}
