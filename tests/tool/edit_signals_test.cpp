// SPDX-License-Identifier: MIT
// keywarden-tool edit stopped by a signal, and started with SIGCHLD
// ignored: the real tool with a scripted editor, signalled while it works.
#include "tool/robot_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using kwtest::RobotDir;

namespace {

const std::string discarded = "keywarden-tool: edit: discarded, the list is unchanged\n";
const std::string originalList = "2:5020/1.0           SECRET\n";

// The editor scripts. Each marks the moment it runs with "$0.running" and
// then waits until the test removes that file (or 10 seconds pass).
const std::string appendAndWait = "printf '2:5020/2.0           OTHER\\n' >> \"$1\"\n"
                                  "touch \"$0.running\"\n"
                                  "n=0\n"
                                  "while [ -e \"$0.running\" ] && [ $n -lt 200 ]; do\n"
                                  "  sleep 0.05; n=$((n + 1))\n"
                                  "done\n";
// A tab where the robot needs a space: edit asks whether to edit again.
const std::string writeProblem = "printf '2:5020/2.0\\tOTHER\\n' >> \"$1\"\n";

// The tool started with its standard input a pipe the test holds open (so
// that a question waits for an answer), its output in files.
struct StartedEdit {
    RobotDir robot;
    std::string editor = robot.root / "editor.sh";
    std::string outPath = robot.root / "stdout";
    std::string errPath = robot.root / "stderr";
    pid_t pid = -1;
    int input = -1;

    StartedEdit(const std::string& editorBody, bool childSignalIgnored) {
        kwtest::writeFile(editor, "#!/bin/sh\n" + editorBody);
        ::chmod(editor.c_str(), 0755);
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            throw std::runtime_error("pipe failed");
        pid = ::fork();
        if (pid == 0) {
            ::dup2(pipeEnds[0], STDIN_FILENO);
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            for (const int fd : {pipeEnds[0], pipeEnds[1], out, err})
                ::close(fd);
            ::setenv("EDITOR", editor.c_str(), 1);
            ::unsetenv("VISUAL");
            // As a caller that ignores SIGCHLD leaves it: inherited.
            if (childSignalIgnored)
                ::signal(SIGCHLD, SIG_IGN);
            ::execl(KEYWARDEN_TOOL_BINARY, KEYWARDEN_TOOL_BINARY, "edit", robot.dir.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeEnds[0]);
        input = pipeEnds[1];
    }
    ~StartedEdit() {
        if (pid > 0)
            ::kill(pid, SIGKILL);
        finish();
        ::unlink((editor + ".running").c_str());
    }
    StartedEdit(const StartedEdit&) = delete;
    StartedEdit& operator=(const StartedEdit&) = delete;

    // Waits (up to 10 seconds) until the condition holds.
    template <typename Condition> bool waitUntil(Condition condition) const {
        for (int k = 0; k < 1000; ++k) {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool editorRuns() const {
        return waitUntil([&] { return kwtest::exists(editor + ".running"); });
    }
    bool asked() const {
        return waitUntil([&] {
            return kwtest::exists(errPath) &&
                   holds(kwtest::readFile(errPath), "edit again? [y/n] ");
        });
    }
    void endEditor() const { ::unlink((editor + ".running").c_str()); }

    // Waits for the tool: its exit code, or 128 + the signal that ended it.
    int finish() {
        if (input >= 0)
            ::close(input);
        input = -1;
        if (pid <= 0)
            return -1;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::vector<std::string> copies() const {
        std::vector<std::string> found;
        for (const std::string& name : kwtest::fileNames(robot.dir))
            if (name.starts_with(".keywarden-edit-"))
                found.push_back(name);
        return found;
    }

    static bool holds(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};

} // namespace

// SIGHUP and SIGTERM at any moment, and SIGINT outside the editor, end the
// edit: the copy goes, the list stays, exit 1. SIGINT and SIGQUIT while the
// editor runs belong to the editor: the tool goes on.
TEST(ToolEditSignals, AStopEndsTheEditAndRemovesTheCopy) {
    enum class Moment { EditorRuns, Question };
    struct Case {
        std::string name;
        Moment moment;
        int signal;
        bool ends;
    };
    const std::vector<Case> cases = {
        {"SIGHUP while the editor runs", Moment::EditorRuns, SIGHUP, true},
        {"SIGTERM while the editor runs", Moment::EditorRuns, SIGTERM, true},
        {"SIGINT at the question", Moment::Question, SIGINT, true},
        {"SIGHUP at the question", Moment::Question, SIGHUP, true},
        {"SIGTERM at the question", Moment::Question, SIGTERM, true},
        {"SIGINT while the editor runs", Moment::EditorRuns, SIGINT, false},
        {"SIGQUIT while the editor runs", Moment::EditorRuns, SIGQUIT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartedEdit edit(c.moment == Moment::EditorRuns ? appendAndWait : writeProblem, false);
        ASSERT_TRUE(c.moment == Moment::EditorRuns ? edit.editorRuns() : edit.asked())
            << kwtest::readFile(edit.errPath);
        ASSERT_EQ(::kill(edit.pid, c.signal), 0);
        if (c.ends) {
            EXPECT_EQ(edit.finish(), 1);
            const std::string err = kwtest::readFile(edit.errPath);
            EXPECT_TRUE(err.ends_with(discarded)) << err;
            EXPECT_EQ(kwtest::readFile(edit.robot.list), originalList);
        } else {
            // Given time to act on it, the tool is still there.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(::waitpid(edit.pid, nullptr, WNOHANG), 0);
            edit.endEditor();
            EXPECT_EQ(edit.finish(), 0) << kwtest::readFile(edit.errPath);
            EXPECT_EQ(kwtest::readFile(edit.robot.list),
                      originalList + "2:5020/2.0           OTHER\n");
        }
        EXPECT_TRUE(edit.copies().empty());
        edit.endEditor();
    }
}

// A caller may start the tool with SIGCHLD ignored; the edit still sees
// its editor end with 0 and replaces the list.
TEST(ToolEditSignals, AnIgnoredChildSignalChangesNothing) {
    StartedEdit edit("printf '2:5020/2.0           OTHER\\n' >> \"$1\"\n", true);
    EXPECT_EQ(edit.finish(), 0) << kwtest::readFile(edit.errPath);
    EXPECT_TRUE(StartedEdit::holds(kwtest::readFile(edit.outPath), "is replaced"))
        << kwtest::readFile(edit.outPath);
    EXPECT_EQ(kwtest::readFile(edit.robot.list), originalList + "2:5020/2.0           OTHER\n");
    EXPECT_TRUE(edit.copies().empty());
}
