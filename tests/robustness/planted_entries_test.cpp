// SPDX-License-Identifier: MIT
// What someone with the tosser's rights may leave under the robot's own
// names, or swap in while a run works: each run ends within seconds, answers
// every request, and says once what it left alone.

#include "robot_node.h"

#include "support/command_run.h"
#include "text/sha256.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace kwrobust;

constexpr unsigned runTimeLimit = 15;

Scenario plantedScenario(const std::string& changedRequestName) {
    Scenario scenario;
    scenario.name = "planted";
    scenario.list = "2:5020/1.0 OLD\r\n2:5020/2.0 OLD\r\n";
    scenario.messages = {otherMessage("1.msg"), request(changedRequestName, 1, "OLD,NEW1"),
                         request("3.msg", 2, "%HELP")};
    return scenario;
}

// The staged name a request's answer would take in its short form.
std::string stagedNameOf(const StoredFile& request) {
    return ".keywarden-answer-" +
           kw::digestHex(kw::sha256(kwtest::requestMessage(request.fields))).substr(0, 16) + "-" +
           request.name + ".tmp";
}

// Bytes that end as a complete answer ends: the recovery publishes them.
std::string answerLeftByAKilledRun() {
    return kwtest::zeroHeader() + "\x01INTL 2:5020/7 2:5020/9\r\nLeft behind.\r\n--- KWD "
                                  "v1.7/DOS\r\n * Origin: Test node (2:5020/9)\r\n";
}

struct Tally {
    int answers = 0;      // complete answers in the netmail directory
    int requestsLeft = 0; // requests of the scenario still there as they were
};

Tally tallyOf(const RobotNode& node) {
    Tally tally;
    for (const std::string& name : kwtest::fileNames(node.netmailDir)) {
        struct stat info {};
        const std::string path = node.netmailDir + "/" + name;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !name.ends_with(".msg"))
            continue;
        const std::string bytes = kwtest::readFile(path);
        if (completeAnswer(bytes) || bytes == answerLeftByAKilledRun())
            ++tally.answers;
        for (const StoredFile& file : node.scenario.messages)
            if (file.toRobot && bytes == kwtest::requestMessage(file.fields))
                ++tally.requestsLeft;
    }
    return tally;
}

std::size_t timesIn(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

bool entryExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

void makeFifo(const std::string& path) {
    if (::mkfifo(path.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo " + path);
}

} // namespace

TEST(PlantedEntries, NeitherStopNorStallARun) {
    const std::string longName = std::string(213, '7') + ".msg"; // 217 bytes
    enum class Plant {
        FifoAtAStagedAnswersRequest,
        FifoSwappedInForAMessage,
        FifoSwappedInForTheHighwaterMark,
        DirectoryAtTheProbeName,
        StagedNameForDotDot,
        RequestNameOf217Bytes,
        FifoAtARequestsStagedName,
        MarkerADanglingLink,
        MarkerAnEmptyDirectory,
        MarkerADirectoryWithAFile,
        CopyOfAKilledEdit,
    };
    struct Case {
        std::string name;
        Plant plant;
        int answers;              // after the first run
        std::string leftAlone;    // the name of its " ■ Left alone:" line, if any
        bool markerStays = false; // for the marker cases
    };
    const std::vector<Case> cases = {
        {"a FIFO at the request a staged answer names", Plant::FifoAtAStagedAnswersRequest, 3, ""},
        {"a FIFO swapped in for a message", Plant::FifoSwappedInForAMessage, 1, ""},
        {"a FIFO swapped in for 1.msg", Plant::FifoSwappedInForTheHighwaterMark, 2, ""},
        {"a directory at the probe name", Plant::DirectoryAtTheProbeName, 2,
         ".keywarden-answer-probe.tmp"},
        {"a staged name for \"..\"", Plant::StagedNameForDotDot, 2,
         ".keywarden-answer-0123456789abcdef-...tmp"},
        {"a request name of 217 bytes", Plant::RequestNameOf217Bytes, 2, ""},
        {"a FIFO at a request's staged name", Plant::FifoAtARequestsStagedName, 2, "{staged}"},
        {"a reload marker that is a dangling link", Plant::MarkerADanglingLink, 2, ""},
        {"a reload marker that is an empty directory", Plant::MarkerAnEmptyDirectory, 2, ""},
        {"a reload marker that is a directory with a file", Plant::MarkerADirectoryWithAFile, 2,
         ".keywarden-reload-due", true},
        {"the copy of a killed edit", Plant::CopyOfAKilledEdit, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool longRequest = c.plant == Plant::RequestNameOf217Bytes;
        RobotNode node(plantedScenario(longRequest ? longName : "2.msg"), KEYWARDEN_FAULTY_BINARY);
        const StoredFile& changed = node.scenario.messages[1];
        const std::string marker = node.mailerDir + "/.keywarden-reload-due";
        const std::string ranTrace = node.root / "ran";
        const std::string editCopy = node.mailerDir + "/.keywarden-edit-0badf00d.tmp";
        const bool withCommand = c.plant == Plant::MarkerADanglingLink ||
                                 c.plant == Plant::MarkerAnEmptyDirectory ||
                                 c.plant == Plant::MarkerADirectoryWithAFile;
        if (withCommand)
            kwtest::writeFile(node.robotDir + "/keyswap.cfg",
                              kwtest::readFile(node.robotDir + "/keyswap.cfg") +
                                  "AFTER_CHANGE=echo ran >> " + ranTrace + "\r\n");
        RunOptions options;
        options.timeLimit = runTimeLimit;
        std::string leftAlone = c.leftAlone;
        switch (c.plant) {
        case Plant::FifoAtAStagedAnswersRequest:
            makeFifo(node.netmailDir + "/5.msg");
            kwtest::writeFile(node.netmailDir + "/.keywarden-answer-0123456789abcdef-5.msg.tmp",
                              answerLeftByAKilledRun());
            break;
        case Plant::FifoSwappedInForAMessage:
            makeFifo(node.root / "fifo");
            options.replaceBefore = "open:/netmail/3.msg:1:1:" + (node.root / "fifo") + ":" +
                                    node.netmailDir + "/3.msg";
            break;
        case Plant::FifoSwappedInForTheHighwaterMark:
            makeFifo(node.root / "fifo");
            options.replaceBefore = "open:/netmail/1.msg:2:1:" + (node.root / "fifo") + ":" +
                                    node.netmailDir + "/1.msg";
            break;
        case Plant::DirectoryAtTheProbeName:
            kwtest::makeDirectory(node.netmailDir + "/.keywarden-answer-probe.tmp");
            break;
        case Plant::StagedNameForDotDot:
            kwtest::writeFile(node.netmailDir + "/" + c.leftAlone, answerLeftByAKilledRun());
            break;
        case Plant::RequestNameOf217Bytes:
            break;
        case Plant::FifoAtARequestsStagedName:
            leftAlone = stagedNameOf(changed);
            makeFifo(node.netmailDir + "/" + leftAlone);
            break;
        case Plant::MarkerADanglingLink:
            std::filesystem::create_symlink("nowhere", marker);
            break;
        case Plant::MarkerAnEmptyDirectory:
            kwtest::makeDirectory(marker);
            break;
        case Plant::MarkerADirectoryWithAFile:
            kwtest::makeDirectory(marker);
            kwtest::writeFile(marker + "/kept", "");
            break;
        case Plant::CopyOfAKilledEdit:
            kwtest::writeFile(editCopy, "2:5020/1.0 EDITED\r\n");
            break;
        }

        const RunResult first = runRobot(node, options);
        EXPECT_EQ(first.exitCode, 0) << first.output;
        const Tally tally = tallyOf(node);
        EXPECT_EQ(tally.answers, c.answers) << first.output;
        EXPECT_EQ(tally.requestsLeft, 0) << first.output;
        const std::string log = kwtest::readFile(node.logPath);
        if (!leftAlone.empty()) {
            const std::string line = " " + kwtest::block + " Left alone: " + leftAlone;
            EXPECT_EQ(timesIn(log, line + "\r\n"), 1u) << log;
            EXPECT_EQ(timesIn(first.output, line + "\n"), 1u) << first.output;
        } else {
            EXPECT_EQ(timesIn(log, "Left alone"), 0u) << log;
        }
        if (withCommand) {
            // Once for the reload the marker says is due, first in the
            // netmail pass, and once after the run's own change.
            EXPECT_EQ(kwtest::exists(ranTrace) ? kwtest::readFile(ranTrace) : "", "ran\nran\n");
            EXPECT_EQ(entryExists(marker), c.markerStays);
        }
        if (c.plant == Plant::CopyOfAKilledEdit) {
            EXPECT_FALSE(entryExists(editCopy));
        }
        // Nothing stays in the way of the next run either.
        const RunResult second = runRobot(node, options);
        EXPECT_EQ(second.exitCode, 0) << second.output;
    }
}

// A netmail directory on a file system that has no room for one more file:
// the answer cannot be created, the run ends with 101 (a failed write, as a
// full disk is) and leaves the request for the next run. The file system is
// a tmpfs of two inodes in a mount namespace of the run's own.
TEST(FullDisk, ACreationWithoutRoomEndsWith101AndLeavesTheRequest) {
    Scenario scenario = plantedScenario("2.msg");
    scenario.messages = {request("2.msg", 1, "OLD,NEW1")};
    RobotNode node(scenario, KEYWARDEN_PRODUCT_BINARY);
    // The namespace maps only the caller's own ids: the list must be theirs.
    ASSERT_EQ(::chown(node.listPath.c_str(), ::geteuid(), ::getegid()), 0);
    const std::string stash = node.root / "stash";
    kwtest::makeDirectory(stash);
    std::filesystem::rename(node.netmailDir + "/2.msg", stash + "/2.msg");
    const std::string listing = node.root / "listing";
    // The directory itself and the request take both inodes.
    const std::string script = "mount -t tmpfs -o size=1m,nr_inodes=2 tmpfs \"$1\" || exit 99; "
                               "cp \"$2\"/2.msg \"$1\"/ || exit 98; "
                               "\"$3\"; code=$?; ls -A \"$1\" > \"$4\"; exit $code";
    kwtest::CommandSetup setup;
    setup.workingDirectory = node.root.path;
    setup.timeLimit = runTimeLimit;
    const auto result =
        kwtest::runCommand({"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/sh",
                            "-c", script, "sh", node.netmailDir, stash, node.program, listing},
                           setup);
    ASSERT_NE(result.exitCode, 99) << "no tmpfs could be mounted: " << result.err;
    EXPECT_EQ(result.exitCode, 101) << result.out;
    EXPECT_NE(
        result.out.find("Runtime error 101 at create " + node.netmailDir + "/.keywarden-answer-"),
        std::string::npos)
        << result.out;
    EXPECT_EQ(kwtest::readFile(listing), "2.msg\n");
    EXPECT_EQ(kwtest::readFile(node.listPath), scenario.list);
}
