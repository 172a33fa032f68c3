// SPDX-License-Identifier: MIT
// keywarden --quiet, end to end: silent when the run ends with 0 or 75,
// otherwise only what made it fail.
#include "support/command_run.h"
#include "support/fts_message.h"
#include "support/log_lines.h"
#include "support/node_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

using kwtest::block;

namespace {

// Runs the program with --quiet in a prepared node directory and compares its exit code, both
// output streams and the password list with what a quiet run may leave behind. The constructor
// lays out the list, the answer template, the configuration and one request; run() then starts the
// program, and changed() reads the list afterwards. Tests build a new QuietNode for a further run,
// because a successful one rewrites the list.
struct QuietNode {
    kwtest::NodeDir node;
    // Built from node, so it has to stay declared after it: members are initialised in the order
    // of declaration.
    std::string listPath = node.robotDir + "/passwords.lst";

    // A node with a pending password change; extra lines go into keyswap.cfg,
    // a LOG line among them overriding the node's log file.
    explicit QuietNode(const std::string& extra = "") {
        kwtest::writeFile(listPath, "2:5020/1.0           OLD\r\n");
        kwtest::writeFile(node.robotDir + "/ok.txt", "Changed.\r\n");
        // The extra text goes in last and as it is, so a test's lines must bring their own CRLF.
        node.writeConfig(
            node.standardConfig(listPath, "CFG_TYPE=MAIL\r\nROBOT_ADDRESS=2,2:5020/9\r\n"
                                          "OK_ANSWER=ok.txt\r\n" +
                                              extra));
        kwtest::RequestFields fields;
        // Old password, comma, new password. Both are in lower case here, while the list is
        // expected to end up with NEW.
        fields.subject = "old,new";
        kwtest::writeFile(node.netmailDir + "/2.msg", kwtest::requestMessage(fields));
    }
    kwtest::CommandResult run() const {
        kwtest::CommandSetup setup;
        setup.workingDirectory = node.root.path;
        return kwtest::runCommand({node.program, "--quiet"}, setup);
    }
    // Compares the whole file, so the column spacing and the CRLF must survive the change too.
    bool changed() const { return kwtest::readFile(listPath) == "2:5020/1.0           NEW\r\n"; }
};

} // namespace

TEST(QuietRun, ACompleteRunPrintsNothingAndLogsAsEver) {
    QuietNode quiet;
    const auto result = quiet.run();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(quiet.changed());
    const auto texts =
        kwtest::loggedTexts(kwtest::lastRunLines(kwtest::readFile(quiet.node.logPath)));
    // front() and back() below are undefined on an empty vector, so the test has to stop here.
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), " " + block + " Log Open");
    EXPECT_EQ(texts.back(), " " + block + " Log Close");
    // The opening and closing lines count, which leaves seven between them. A new log line in a
    // successful run changes this number.
    EXPECT_EQ(texts.size(), 9u);
}

TEST(QuietRun, ALogOnStandardOutputIsQuietToo) {
    QuietNode quiet("LOG=\r\n");
    const auto result = quiet.run();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(quiet.changed());
}

TEST(QuietRun, AnotherRunWorkingIsNoNews) {
    QuietNode quiet;
    // flock works on a read-only descriptor, even of a directory. O_CLOEXEC keeps the started
    // program from inheriting it.
    const int lock = ::open(quiet.node.robotDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    // Has to run before the close below, which gives up the lock.
    const auto result = quiet.run();
    ::close(lock);
    EXPECT_EQ(result.exitCode, 75);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(quiet.changed());
}

TEST(QuietRun, AFailedRunShowsOnlyItsRuntimeErrorLine) {
    struct Case {
        std::string name;
        std::string extra;
        int exitCode;
        std::string out; // "@" stands for the node's root
    };
    // A later configuration line wins over an earlier one: OK_ANSWER=none.txt follows
    // OK_ANSWER=ok.txt, and the run then fails to open none.txt.
    const std::vector<Case> cases = {
        // The failure comes while " ■ Loading Passwords..." waits for its end.
        {"missing list", "PASSWORD=@/none.lst\r\n", 2, "Runtime error 2 at open @/none.lst.\n"},
        {"missing list, log on standard output", "LOG=\r\nPASSWORD=@/none.lst\r\n", 2,
         "Runtime error 2 at open @/none.lst.\n"},
        {"missing template", "OK_ANSWER=none.txt\r\n", 2,
         "Runtime error 2 at open @/robot/none.txt.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each search starts at the beginning again, so root itself must not contain "@", or the
        // loop would not end.
        auto expand = [&](std::string text, const std::string& root) {
            for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@'))
                text.replace(at, 1, root);
            return text;
        };
        QuietNode quiet;
        // The configuration is written a second time because the root's path, needed for "@", is
        // known only once the node exists.
        quiet.node.writeConfig(quiet.node.standardConfig(
            quiet.listPath, "CFG_TYPE=MAIL\r\nROBOT_ADDRESS=2,2:5020/9\r\nOK_ANSWER=ok.txt\r\n" +
                                expand(c.extra, quiet.node.root.path)));
        const auto result = quiet.run();
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, expand(c.out, quiet.node.root.path));
        EXPECT_EQ(result.err, "");
    }
}

TEST(QuietRun, AFailedAfterChangeShowsWhyAndWhatTheCommandPrinted) {
    // The value is a shell command line. Its exit code 3 is reported in the message, while the
    // program itself ends with 1.
    QuietNode quiet("AFTER_CHANGE=echo binkd is not running >&2; exit 3\r\n");
    const auto result = quiet.run();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, " " + block + " AFTER_CHANGE ended with exit code 3\n");
    EXPECT_EQ(result.err, "binkd is not running\n");
    // The failing command does not undo the password change.
    EXPECT_TRUE(quiet.changed());

    // What the command writes to its standard output arrives on the program's standard error, even
    // when it succeeds.
    QuietNode succeeding("AFTER_CHANGE=echo reloaded\r\n");
    const auto quietSuccess = succeeding.run();
    EXPECT_EQ(quietSuccess.exitCode, 0);
    EXPECT_EQ(quietSuccess.out, "");
    EXPECT_EQ(quietSuccess.err, "reloaded\n");
}
