// SPDX-License-Identifier: MIT
#include "platform/child_process.h"
#include "platform/runtime_failure.h"
#include "support/host_faults.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using std::chrono::milliseconds;

// Far more than any of these commands needs.
const kw::CommandTimeLimit ample{milliseconds(60000), milliseconds(5000)};

// As AFTER_CHANGE runs: a group of its own, a time limit, output to standard
// error, fresh signals.
kw::ChildOptions detached(const kw::CommandTimeLimit& limit) {
    return kw::ChildOptions{kw::ChildGroup::Own, limit, true, true};
}

// As the editor runs: the caller's group, no limit, nothing else changed.
const kw::ChildOptions foreground{};

kw::ShellCommandResult runDetached(const std::string& command) {
    return kw::runShellCommand(command, {}, detached(ample));
}

// Runs command with this process's standard error in a file; returns what
// the command wrote there.
kw::ShellCommandResult runCapturingStandardError(const std::string& command, std::string& err) {
    kwtest::ScratchDir dir;
    const std::string path = dir / "stderr";
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
    const kw::ShellCommandResult result = runDetached(command);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    err = kwtest::readFile(path);
    return result;
}

TEST(ShellCommand, TellsHowTheCommandEnded) {
    struct Case {
        std::string command;
        kw::CommandEnd end;
        int number;
    };
    const Case cases[] = {
        {"true", kw::CommandEnd::Exited, 0},
        {"exit 3", kw::CommandEnd::Exited, 3},
        {"exit 255", kw::CommandEnd::Exited, 255},
        {"no-such-command-anywhere 2>/dev/null", kw::CommandEnd::Exited, 127},
        {"kill -TERM $$", kw::CommandEnd::Signalled, SIGTERM},
        {"kill -KILL $$", kw::CommandEnd::Signalled, SIGKILL},
    };
    for (const Case& c : cases) {
        const kw::ShellCommandResult result = runDetached(c.command);
        EXPECT_EQ(result.end, c.end) << c.command;
        EXPECT_EQ(result.number, c.number) << c.command;
    }
}

TEST(ShellCommand, BothOutputsOfTheCommandGoToStandardError) {
    std::string err;
    const auto result = runCapturingStandardError("echo out; echo err >&2", err);
    EXPECT_EQ(result.end, kw::CommandEnd::Exited);
    EXPECT_EQ(err, "out\nerr\n");
}

// A robot that ignores SIGPIPE or holds signals must not hand that on: the
// command would not end on a signal meant for it.
TEST(ShellCommand, TheCommandStartsWithDefaultSignalsAndNoneBlocked) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousPipe {};
    struct sigaction previousChild {};
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previousPipe), 0);
    // An ignored SIGCHLD would let the system reap the command unseen.
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previousChild), 0);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigset_t previousMask;
    ASSERT_EQ(::sigprocmask(SIG_BLOCK, &blocked, &previousMask), 0);

    const auto piped = runDetached("kill -PIPE $$");
    const auto terminated = runDetached("kill -TERM $$");

    ::sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    ::sigaction(SIGPIPE, &previousPipe, nullptr);
    ::sigaction(SIGCHLD, &previousChild, nullptr);
    EXPECT_EQ(piped.end, kw::CommandEnd::Signalled);
    EXPECT_EQ(piped.number, SIGPIPE);
    EXPECT_EQ(terminated.end, kw::CommandEnd::Signalled);
    EXPECT_EQ(terminated.number, SIGTERM);
}

TEST(ShellCommand, AStartThatFailsIsNoRuntimeFailure) {
    kwtest::injectFault("posix_spawn", "exit 0", 0, EAGAIN);
    const auto result = runDetached("exit 0");
    kwtest::clearFaults();
    EXPECT_EQ(result.end, kw::CommandEnd::NotStarted);
    EXPECT_EQ(result.number, EAGAIN);
}

TEST(ShellCommand, AWaitThatFailsEndsTheRun) {
    kwtest::injectFault("waitpid", "pid", 0, ECHILD);
    try {
        runDetached("exit 0");
        ADD_FAILURE() << "no failure";
    } catch (const kw::RuntimeFailure& failure) {
        EXPECT_EQ(failure.location, "wait for shell command");
    }
    kwtest::clearFaults();
    // The child is still to be reaped by someone: this test does it.
    while (::waitpid(-1, nullptr, 0) > 0) {
    }
}

// A command out of time is ended with everything it started: its group
// gets SIGTERM, and SIGKILL only when something in it outlives the grace.
TEST(ShellCommand, ACommandOutOfTimeIsEndedWithItsGroup) {
    struct Case {
        std::string name;
        std::string command; // "@" stands for a file the group's last member touches
        bool needsKill;      // something in the group outlives SIGTERM
    };
    const std::vector<Case> cases = {
        {"ends on SIGTERM", "sleep 0.8; touch @", false},
        {"a child that ignores SIGTERM", "(trap '' TERM; sleep 0.8; touch @) & wait", true},
        {"the shell ignores SIGTERM", "trap '' TERM; while :; do sleep 0.05; done", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kwtest::ScratchDir dir;
        const std::string trace = dir / "outlived";
        std::string command = c.command;
        if (const auto at = command.find('@'); at != std::string::npos)
            command.replace(at, 1, trace);
        const auto start = std::chrono::steady_clock::now();
        const auto result = kw::runShellCommand(
            command, {}, detached(kw::CommandTimeLimit{milliseconds(100), milliseconds(300)}));
        const auto took =
            std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_EQ(result.end, kw::CommandEnd::TimedOut);
        // The grace counts only when something outlived SIGTERM (an init that
        // leaves zombies unreaped makes it count always).
        EXPECT_GE(took.count(), c.needsKill ? 400 : 100);
        // Nothing of the group is left to touch the file later.
        std::this_thread::sleep_until(start + milliseconds(1000));
        EXPECT_FALSE(kwtest::exists(trace));
    }
}

TEST(ShellCommand, RunsInAProcessGroupOfItsOwn) {
    kwtest::ScratchDir dir;
    const std::string path = dir / "groups";
    const auto result = runDetached("cut -d' ' -f5 /proc/$$/stat > " + path +
                                    "; cut -d' ' -f5 /proc/$PPID/stat >> " + path);
    ASSERT_EQ(result.end, kw::CommandEnd::Exited);
    std::istringstream groups(kwtest::readFile(path));
    long own = 0;
    long parent = 0;
    groups >> own >> parent;
    EXPECT_NE(own, parent);
    EXPECT_NE(own, 0);
}

// The editor's way: the caller's group, its arguments passed apart from the
// command text, and waited for as long as it runs.
TEST(ShellCommand, AForegroundCommandRunsInTheCallersGroupWithItsArgumentsApart) {
    kwtest::ScratchDir dir;
    const std::string path = dir / "seen";
    const std::string argument = "a b; echo no";
    const auto result = kw::runShellCommand(
        "sleep 0.2; printf '%s\\n' \"$1\" > \"$2\"; cut -d' ' -f5 /proc/$$/stat >> \"$2\"; exit 4",
        {"sh", argument, path}, foreground);
    EXPECT_EQ(result.end, kw::CommandEnd::Exited);
    EXPECT_EQ(result.number, 4);
    EXPECT_EQ(kwtest::readFile(path), argument + "\n" + std::to_string(::getpgrp()) + "\n");
}

// While a foreground command runs, the terminal's SIGINT and SIGQUIT are its:
// the caller ignores them and puts its own handling back afterwards; the
// command gets them in their default state even when the caller ignored them.
TEST(ShellCommand, AForegroundCommandTakesTheTerminalsInterrupts) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGQUIT, &ignore, &previous), 0);
    // The caller lives through its own SIGINT sent while it waits.
    const auto callerInterrupted = kw::runShellCommand("kill -INT $PPID; exit 0", {}, foreground);
    const auto quit = kw::runShellCommand("kill -QUIT $$", {}, foreground);
    struct sigaction quitAfter {};
    struct sigaction interruptAfter {};
    ::sigaction(SIGQUIT, &previous, &quitAfter);
    ::sigaction(SIGINT, nullptr, &interruptAfter);
    EXPECT_EQ(callerInterrupted.end, kw::CommandEnd::Exited);
    EXPECT_EQ(quit.end, kw::CommandEnd::Signalled);
    EXPECT_EQ(quit.number, SIGQUIT);
    EXPECT_EQ(quitAfter.sa_handler, SIG_IGN);
    EXPECT_EQ(interruptAfter.sa_handler, SIG_DFL);
}

// A caller that leaves SIGCHLD ignored loses neither way the command's end.
TEST(ShellCommand, AnIgnoredChildSignalHidesNoEnd) {
    const std::vector<kw::ChildOptions> ways = {foreground, detached(ample)};
    for (const kw::ChildOptions& options : ways) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction previous {};
        ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
        const auto result = kw::runShellCommand("exit 7", {}, options);
        struct sigaction after {};
        ::sigaction(SIGCHLD, &previous, &after);
        EXPECT_EQ(result.end, kw::CommandEnd::Exited);
        EXPECT_EQ(result.number, 7);
        EXPECT_EQ(after.sa_handler, SIG_DFL);
    }
}

// A time limit without a group of its own ends the shell alone, by SIGKILL
// when it ignores SIGTERM; the run returns with it reaped.
TEST(ShellCommand, AForegroundCommandOutOfTimeIsEnded) {
    for (const std::string command : {"sleep 5", "trap '' TERM; while :; do sleep 0.05; done"}) {
        kw::ChildOptions options = foreground;
        options.timeLimit = kw::CommandTimeLimit{milliseconds(100), milliseconds(200)};
        const auto result = kw::runShellCommand(command, {}, options);
        EXPECT_EQ(result.end, kw::CommandEnd::TimedOut) << command;
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << command;
    }
}

} // namespace
