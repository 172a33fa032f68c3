// SPDX-License-Identifier: MIT
#pragma once

#include "support/fts_message.h"
#include "support/scratch_dir.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// A node for whole runs under faults, kills and overlapping starts: the
// robot directory, a netmail directory with requests and a message to
// another node, and a security list in a mailer directory of its own.
namespace kwrobust {

enum class Layout { Plain, Block };

struct StoredFile {
    std::string name; // e.g. "12.msg"
    kwtest::RequestFields fields;
    bool toRobot = true;
};

struct Scenario {
    std::string name;
    Layout layout = Layout::Plain;
    std::string list;
    mode_t listMode = 0640;
    bool addNew = false;
    bool existingLog = false;
    std::vector<StoredFile> messages;
    // Temporary files that a killed run left: one in the netmail directory,
    // one beside the list.
    bool leftovers = false;
    // The LOCK_WAIT line's value; empty: no line (the default wait).
    std::string lockWait;
};

constexpr const char* leftoverAnswer = ".keywarden-answer-0badf00d.tmp";
constexpr const char* leftoverList = ".keywarden-list-0badf00d.tmp";
// The stem of the name (of the run's own) under which a run tries, once,
// whether the netmail directory can publish without replacing.
constexpr std::string_view probeAnswerStem = ".keywarden-answer-probe-";

// A request from 2:5020/NODE to the robot, from "Sender NODE".
StoredFile request(const std::string& name, int node, const std::string& subject);
// A message at the robot's node for someone else: never touched.
StoredFile otherMessage(const std::string& name);

// The list's owner and group when the tests run as root: not the robot's,
// so that keeping them is seen.
constexpr uid_t listOwner = 1234;
constexpr gid_t listGroup = 2345;

struct RobotNode {
    kwtest::ScratchDir root;
    std::string robotDir = root / "robot";
    std::string netmailDir = root / "netmail";
    std::string mailerDir = root / "mailer";
    std::string logPath = robotDir + "/keywarden.log";
    std::string listPath;
    std::string program = robotDir + "/keywarden";
    Scenario scenario;

    // Builds the node; executable is the robot binary the link points to.
    RobotNode(const Scenario& scenario, const std::string& executable);
};

// How a run is started. Empty fields are not set.
struct RunOptions {
    std::string faultAt;       // "N:ERRNO" or "N:short"
    std::string tracePath;     // the faulty host's trace of the run
    std::string keepDir;       // copies of renamed files
    std::string killAfter;     // "OP:PART:K[:SIGNAL]", the faulty host's aimed kill
    std::string failAlways;    // "OP:PART:ERRNO,...": every such call fails
    std::string replaceBefore; // "OP:PART:FIRST:COUNT:SOURCE:TARGET": another writer
    bool fixedClock = true;
    std::string program; // another robot in the node (default: the node's own)
    // Seconds after which a run that has not ended is ended by SIGALRM
    // (128 + 14); 0: no limit.
    unsigned timeLimit = 0;
};

struct RunResult {
    int exitCode = -1; // 128 + signal when killed
    std::string output;
};

RunResult runRobot(const RobotNode& node, const RunOptions& options);
// Starts the robot with standard output into outputPath; returns its pid.
// With a gate (a pipe), the robot starts only when the gate's write end is
// closed in every process, so that several start at the same moment.
struct Gate {
    int readEnd = -1;
    int writeEnd = -1;
};
pid_t startRobot(const RobotNode& node, const RunOptions& options, const std::string& outputPath,
                 Gate gate = {});
// The same with standard output into an open descriptor (a pipe's write
// end, which the caller closes in its own process).
pid_t startRobotWritingTo(const RobotNode& node, const RunOptions& options, int output);
// Waits for a started run: its exit code, or 128 + signal.
int waitForRobot(pid_t child);

// What a run left: the list with its owner, group and bits, every file of
// the netmail and the mailer directory, the log.
struct NodeState {
    std::optional<std::string> list;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    std::map<std::string, std::string> netmail;
    std::vector<std::string> mailerFiles;
    std::optional<std::string> log;
    // The bad-password tally beside the list, each line's time as "T".
    std::optional<std::string> tally;
};
NodeState stateOf(const RobotNode& node);

// One host call of a trace: its operation and path.
struct TracedCall {
    std::string operation;
    std::string path;
};
struct Trace {
    std::vector<TracedCall> calls;
    std::vector<std::string> leaks; // "open-at-exit ..." and "double-close ..." lines
};
Trace readTrace(const std::string& path);

// An answer of the robot, recognised by its bytes.
struct AnswerKind {
    std::string outcome; // "help", "ok", "badaddr", "badpass", "newaddr"
    std::string toName;
};
// The outcome and recipient of a complete answer (header, the four kludge
// lines, one template, tearline, origin line, nothing else); none when the
// bytes are not one.
std::optional<AnswerKind> completeAnswer(const std::string& bytes);
// The answer with its MSGID serial blanked out, for comparing runs.
std::string withoutSerial(const std::string& bytes);

// Temporary file names of the robot in a list of names (the bad-password
// tally is the robot's record, not a temporary file); the planted
// leftovers of a killed run only when asked for.
std::vector<std::string> temporaryFiles(const std::vector<std::string>& names,
                                        bool withLeftovers = true);

} // namespace kwrobust
