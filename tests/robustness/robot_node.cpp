// SPDX-License-Identifier: MIT
#include "robot_node.h"

#include "support/host_faults.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kwrobust {

namespace {

// One row serves both sides of a test: the RobotNode constructor writes the file and the
// configuration lines from it, and completeAnswer compares answers with the same row. An empty
// subjectKey, as in the "ok" row, leaves out the subject line, and the answer's subject must then
// be empty.
struct Template {
    const char* outcome;
    const char* key;
    const char* file;
    const char* subjectKey;
    const char* subject;
    const char* text;
};

const Template templates[] = {
    {"help", "HELP_ANSWER", "help.txt", "HELP_ANSWER_SUBJ", "Help subject",
     "Send OLD,NEW as subject.\n"},
    {"ok", "OK_ANSWER", "ok.txt", "", "", "Your password has changed.\nBye.\n"},
    {"badaddr", "BAD_ADDRESS", "badaddr.txt", "BAD_ADDRESS_SUBJ", "Not listed",
     "You are not listed.\n"},
    {"badpass", "BAD_PASSWORD", "badpass.txt", "BAD_PASSWORD_SUBJ", "Bad password",
     "Wrong password.\n"},
    {"newaddr", "NEW_ADDRESS", "newaddr.txt", "NEW_ADDRESS_SUBJ", "Added", "You were added.\n"},
};

// These lines are compared byte for byte, so the origin text must keep matching the ORIGIN and
// ROBOT_ADDRESS lines that the constructor configures.
const std::string tearline = "--- KWD v1.7/DOS\r\n";
const std::string originLine = " * Origin: Test node (2:5020/9.0)\r\n";

// The template's lines as an answer carries them (CR LF ends).
std::string templateLines(const char* text) {
    // The template files are written with bare LF, so "Bye.\n" on disk is looked for as "Bye.\r\n"
    // in an answer.
    std::string lines;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\n')
            lines += "\r\n";
        else
            lines += *c;
    }
    return lines;
}

// A field ends at its first NUL. One filled to its full width has none, and find then gives npos,
// which keeps the whole field. The offset must lie within bytes, or substr throws.
std::string headerText(const std::string& bytes, std::size_t offset, std::size_t width) {
    const std::string field = bytes.substr(offset, width);
    return field.substr(0, field.find('\0'));
}

// Everything a child needs between fork and exec, made before the fork: a test
// may run threads beside its runs (another writer of the list), and a child of
// a threaded process may only make async-signal-safe calls until it execs (a
// malloc or setenv there can wait for ever on a lock a parent's thread held).
struct RobotExec {
    std::string directory;
    std::string program;
    std::vector<std::string> environment;
    // These point into the strings of environment. Moving the struct keeps them valid, but a copy
    // would still point into the original's strings.
    std::vector<char*> environmentPointers;
    unsigned timeLimit = 0;
};

RobotExec robotExec(const RobotNode& node, const RunOptions& options) {
    RobotExec exec;
    exec.directory = node.root.path;
    exec.program = options.program.empty() ? node.program : options.program;
    exec.timeLimit = options.timeLimit;
    // Drops every inherited entry of that name first, so a fault setting in the test's own
    // environment cannot reach a run that did not ask for it; an empty value thus unsets the
    // variable. The check for '=' keeps longer names apart: setting TZ leaves TZDIR alone.
    const auto set = [&exec](std::string_view name, const std::string& value) {
        std::erase_if(exec.environment, [name](const std::string& entry) {
            return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
                   entry[name.size()] == '=';
        });
        if (!value.empty())
            exec.environment.push_back(std::string(name) + "=" + value);
    };
    for (char** entry = environ; *entry != nullptr; ++entry)
        exec.environment.emplace_back(*entry);
    set("TZ", "UTC");
    set(kwtest::faultAtVariable, options.faultAt);
    set(kwtest::faultTraceVariable, options.tracePath);
    set(kwtest::faultKeepVariable, options.keepDir);
    set(kwtest::killAfterVariable, options.killAfter);
    set(kwtest::faultAlwaysVariable, options.failAlways);
    set(kwtest::replaceBeforeVariable, options.replaceBefore);
    // 22 Dec 2026 12:00:00 UTC
    set(kwtest::faultClockVariable, options.fixedClock ? "1797940800" : "");
    // Taken only after the last set call, because adding or erasing entries moves the strings and
    // would leave earlier pointers dangling.
    for (std::string& entry : exec.environment)
        exec.environmentPointers.push_back(entry.data());
    exec.environmentPointers.push_back(nullptr);
    return exec;
}

// Runs in the forked child and never returns. Exit code 126 means the directory could not be
// entered, 127 that the program could not be executed. _exit is used so that the child neither
// runs the parent's exit handlers nor flushes its copied stdio buffers.
[[noreturn]] void execRobot(const RobotExec& exec, int out) {
    if (::chdir(exec.directory.c_str()) != 0)
        ::_exit(126);
    // Stopped by SIGQUIT, a run leaves no core file behind.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::dup2(out, STDOUT_FILENO);
    // When out already is standard output, dup2 changes nothing and closing it would take the
    // robot's output away.
    if (out != STDOUT_FILENO)
        ::close(out);
    // The alarm outlives the exec: a run that hangs ends all the same.
    if (exec.timeLimit != 0)
        ::alarm(exec.timeLimit);
    char* const argv[] = {const_cast<char*>(exec.program.c_str()), nullptr};
    ::execve(exec.program.c_str(), argv, exec.environmentPointers.data());
    ::_exit(127);
}

} // namespace

// The node number also goes into the sender's name, so the recipient name of an answer tells which
// request it belongs to.
StoredFile request(const std::string& name, int node, const std::string& subject) {
    StoredFile file;
    file.name = name;
    file.fields.node = node;
    file.fields.fromName = "Sender " + std::to_string(node);
    file.fields.subject = subject;
    return file;
}

StoredFile otherMessage(const std::string& name) {
    StoredFile file;
    file.name = name;
    file.toRobot = false;
    file.fields.fromName = "Someone";
    file.fields.subject = "Lunch?";
    file.fields.robotNode = 10;
    return file;
}

// The paths come from the default member initialisers, which build on root and robotDir, so those
// must stay declared before the members that use them. listPath depends on the layout and has to
// be set before the configuration is put together.
RobotNode::RobotNode(const Scenario& given, const std::string& executable) : scenario(given) {
    kwtest::makeDirectory(robotDir);
    kwtest::makeDirectory(netmailDir);
    kwtest::makeDirectory(mailerDir);
    std::filesystem::create_symlink(executable, program);
    listPath = mailerDir + (scenario.layout == Layout::Plain ? "/passwords.lst" : "/binkd.cfg");
    // Written before the owner and bits change, since the final bits may not allow writing.
    kwtest::writeFile(listPath, scenario.list);
    // Only root may give the list to another owner; anyone else keeps it.
    if ((::geteuid() == 0 && ::chown(listPath.c_str(), listOwner, listGroup) != 0) ||
        ::chmod(listPath.c_str(), scenario.listMode) != 0)
        throw std::runtime_error("cannot give the list its owner and bits");
    std::string config =
        "NETMAIL=" + netmailDir + "\r\nLOG=" + logPath + "\r\nPASSWORD=" + listPath + "\r\n";
    config += scenario.layout == Layout::Plain ? "CFG_TYPE=MAIL\r\n" : "CFG_TYPE=BINKD\r\n";
    config += "ROBOT_ADDRESS=2,2:5020/9\r\nANSWER_NAME=Keywarden Robot\r\nORIGIN=Test node\r\n";
    config += std::string("ADD_NEW=") + (scenario.addNew ? "ON" : "OFF") + "\r\n";
    if (!scenario.lockWait.empty())
        config += "LOCK_WAIT=" + scenario.lockWait + "\r\n";
    for (const Template& t : templates) {
        kwtest::writeFile(robotDir + "/" + t.file, t.text);
        config += std::string(t.key) + "=" + t.file + "\r\n";
        if (*t.subjectKey != '\0')
            config += std::string(t.subjectKey) + "=" + t.subject + "\r\n";
    }
    kwtest::writeFile(robotDir + "/keyswap.cfg", config);
    // The earlier run ends at 11:00:00, one hour before the fixed clock that robotExec sets.
    if (scenario.existingLog)
        kwtest::writeFile(logPath, "an earlier run's lines\r\n" + kwtest::repeat(kwtest::rule, 80) +
                                       "\r\n22 Dec 2026 11:00:00.00 = End.\r\n");
    for (const StoredFile& file : scenario.messages)
        kwtest::writeFile(netmailDir + "/" + file.name, kwtest::requestMessage(file.fields));
    if (scenario.leftovers) {
        kwtest::writeFile(netmailDir + "/" + leftoverAnswer, "half an answer");
        kwtest::writeFile(mailerDir + "/" + leftoverList, "half a list");
    }
}

// The environment is prepared before the fork, as the child may not allocate. The caller has to
// collect the returned pid with waitForRobot.
pid_t startRobot(const RobotNode& node, const RunOptions& options, const std::string& outputPath,
                 Gate gate) {
    const RobotExec exec = robotExec(node, options);
    const pid_t child = ::fork();
    if (child == 0) {
        if (gate.readEnd >= 0) {
            ::close(gate.writeEnd);
            char byte = 0;
            // Only end of file, a return of 0, opens the gate; a byte read or an interrupted call
            // goes round again. The child closed its own copy of the write end first, or it would
            // wait for itself for ever.
            while (::read(gate.readEnd, &byte, 1) != 0) {
            }
            ::close(gate.readEnd);
        }
        // If the file cannot be opened, the run writes to the test's own standard output instead.
        const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        execRobot(exec, out < 0 ? STDOUT_FILENO : out);
    }
    return child;
}

pid_t startRobotWritingTo(const RobotNode& node, const RunOptions& options, int output) {
    const RobotExec exec = robotExec(node, options);
    const pid_t child = ::fork();
    if (child == 0)
        execRobot(exec, output);
    return child;
}

int waitForRobot(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A run ended by SIGALRM (14) gives 142, one killed by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads the output to its end before waiting for the child. The other order could hang: a robot
// that fills the pipe blocks in its write and never exits. The parent must also close its write
// end before reading, or end of file never comes.
RunResult runRobot(const RobotNode& node, const RunOptions& options) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        throw std::runtime_error("pipe failed");
    const RobotExec exec = robotExec(node, options);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        execRobot(exec, pipeEnds[1]);
    }
    ::close(pipeEnds[1]);
    RunResult result;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0)
            result.output.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    result.exitCode = waitForRobot(child);
    return result;
}

NodeState stateOf(const RobotNode& node) {
    NodeState state;
    struct stat info {};
    if (::stat(node.listPath.c_str(), &info) == 0) {
        state.list = kwtest::readFile(node.listPath);
        state.owner = info.st_uid;
        state.group = info.st_gid;
        // Keeps the permission, set-id and sticky bits and drops the file type, so the value
        // compares directly with a listMode such as 0640.
        state.mode = info.st_mode & 07777;
    }
    for (const std::string& name : kwtest::fileNames(node.netmailDir))
        state.netmail[name] = kwtest::readFile(node.netmailDir + "/" + name);
    state.mailerFiles = kwtest::fileNames(node.mailerDir);
    if (kwtest::exists(node.logPath))
        state.log = kwtest::readFile(node.logPath);
    const std::string tally =
        node.listPath.substr(0, node.listPath.rfind('/')) + "/.keywarden-tally";
    if (kwtest::exists(tally)) {
        std::istringstream lines(kwtest::readFile(tally));
        std::string address, count, last, digest;
        // An empty tally file gives an empty string, which stays distinct from no file at all.
        state.tally = "";
        // Each record is four words, and the third is replaced: "A 2 X D" becomes "A 2 T D", so
        // runs at different times compare equal. An incomplete record at the end is dropped.
        while (lines >> address >> count >> last >> digest)
            *state.tally += address + " " + count + " T " + digest + "\n";
    }
    return state;
}

Trace readTrace(const std::string& path) {
    Trace trace;
    std::istringstream lines(kwtest::exists(path) ? kwtest::readFile(path) : "");
    std::string line;
    while (std::getline(lines, line)) {
        // Kept whole and apart, so that calls holds nothing but host calls in their order.
        if (line.rfind("open-at-exit ", 0) == 0 || line.rfind("double-close ", 0) == 0) {
            trace.leaks.push_back(line);
            continue;
        }
        // The first word is skipped, the second is the operation and the rest is the path, spaces
        // included: "7 open /a/b c" gives "open" and "/a/b c". A line without a path gets an empty
        // one.
        const std::size_t first = line.find(' ');
        const std::size_t second = line.find(' ', first + 1);
        trace.calls.push_back({line.substr(first + 1, second - first - 1),
                               second == std::string::npos ? "" : line.substr(second + 1)});
    }
    return trace;
}

std::optional<AnswerKind> completeAnswer(const std::string& bytes) {
    if (bytes.size() < kwtest::at::text)
        return std::nullopt;
    std::size_t at = kwtest::at::text;
    // The four lines must come in this order, and only their beginnings are compared. The FMPT
    // literal is split because F is a hexadecimal digit and would otherwise be read as part of the
    // \x01 escape.
    for (const char* kludge : {"\x01INTL ", "\x01MSGID: ",
                               "\x01"
                               "FMPT ",
                               "\x01TOPT "}) {
        const std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos || bytes.compare(at, std::strlen(kludge), kludge) != 0)
            return std::nullopt;
        at = end + 2;
    }
    const std::string body = bytes.substr(at);
    for (const Template& t : templates) {
        // Compares all that remains, so a cut-off answer or a single extra byte at the end does
        // not count as complete.
        if (body != templateLines(t.text) + tearline + originLine)
            continue;
        // The sender is at 0, the recipient at 36 and the subject at 72. No two templates share a
        // text, so a wrong header here rules out the other rows too.
        if (headerText(bytes, 72, 72) != t.subject || headerText(bytes, 0, 36) != "Keywarden Robot")
            return std::nullopt;
        return AnswerKind{t.outcome, headerText(bytes, 36, 36)};
    }
    return std::nullopt;
}

std::string withoutSerial(const std::string& bytes) {
    std::string copy = bytes;
    const std::string marker = "\x01MSGID: 2:5020/9.0 ";
    const std::size_t at = copy.find(marker);
    // Needs all eight characters of the serial; a shorter rest is left unchanged. Eight X's
    // replace them, so the length stays the same.
    if (at != std::string::npos && at + marker.size() + 8 <= copy.size())
        copy.replace(at + marker.size(), 8, "XXXXXXXX");
    return copy;
}

// Goes by the name's beginning alone, so ".keywarden-reload-due" counts as a temporary file as
// well.
std::vector<std::string> temporaryFiles(const std::vector<std::string>& names, bool withLeftovers) {
    std::vector<std::string> found;
    for (const std::string& name : names)
        if (name.rfind(".keywarden-", 0) == 0 && name != ".keywarden-tally" &&
            (withLeftovers || (name != leftoverAnswer && name != leftoverList)))
            found.push_back(name);
    return found;
}

} // namespace kwrobust
