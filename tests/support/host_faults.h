// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The faulty host: the tests' own implementation of the robot's host calls
// (platform/host_calls.h). Test executables link it instead of the product's
// kw_host. It passes every call on to the system, counts it, and makes the
// calls a test chooses fail.
//
// Operations are named after the host calls: "open" (without O_CREAT),
// "create" (open with O_CREAT), "read", "pread", "write", "fsync", "close",
// "fstat", "stat", "lstat", "ftruncate", "unlink", "rename", "renameat2"
// (the no-replace rename and the exchange alike), "link", "fchown", "fchmod", "opendir", "readdir",
// "closedir", "flock", "realpath", "getrandom", "readlink", "getcwd", "getgroups", "access",
// "mkdir", "symlink", "tcgetattr", "tcsetattr", "getpwuid", "getgrgid"
// (the number looked up is the path), "posix_spawn" (the path is the shell's
// command), "waitpid" ("pid N") and "sigaction" ("signal N"). The path of a call on a
// descriptor is the path it was opened by ("standard output" for 1); the
// path of a call on two paths is "FROM -> TO".
namespace kwtest {

// As osError: the call moves fewer bytes than asked for (read, pread, write)
// instead of failing.
constexpr int shortTransfer = -1;
// Instead of failing, the call throws: an exception the robot does not know
// of, or memory exhausted (only through KEYWARDEN_FAULT_AT, "throw", "nomem").
constexpr int throwUnexpected = -2;
constexpr int throwNoMemory = -3;

// Makes a later call of operation on a path holding pathPart (empty: any)
// fail with osError, after skip such calls succeeded. Faults are used once.
void injectFault(std::string_view operation, std::string_view pathPart, int skip, int osError);
void clearFaults();

struct HostCall {
    std::string operation;
    std::string path;
};
// The calls made since the last clearHostCalls.
const std::vector<HostCall>& hostCalls();
void clearHostCalls();

// Descriptors and listings opened through the host and not closed yet, and
// the closes of a descriptor or listing that was not open.
std::size_t openHandleCount();
std::size_t doubleCloseCount();

// Whole runs (the test-only executable keywarden_faulty) are driven by the
// environment, which only this library reads:
//   KEYWARDEN_FAULT_AT=N:E   the N-th host call (from 1) fails with errno E,
//                            or moves fewer bytes when E is "short", or
//                            throws when E is "throw" or "nomem"; several
//                            such faults are separated by ",";
//   KEYWARDEN_FAULT_TRACE=F  at exit, F gets one line per call,
//                            "N OPERATION PATH", then "open-at-exit PATH" for
//                            each descriptor still open and "double-close FD"
//                            for each close of a descriptor not open;
//   KEYWARDEN_FAULT_KEEP=D   after each rename, renameat2 or link, the file
//                            renamed to is copied to D/N (N: the call number);
//   KEYWARDEN_FAULT_CLOCK=S  the clock stands at S seconds after 1970;
//   KEYWARDEN_FAULT_ALWAYS=OP:PART:E  every call of OP on a path holding PART
//                            fails with errno E (PART ending in "$": a path
//                            ending in it); several separated by ",";
//   KEYWARDEN_KILL_AFTER=OP:PART:K[:S]  right after the K-th successful
//                            unlink, rename, renameat2 or link on such a
//                            path, the process sends itself SIGKILL (or the
//                            signal S);
//   KEYWARDEN_REPLACE_BEFORE=OP:PART:FIRST:COUNT:SOURCE:TARGET  before the
//                            FIRST-th to the (FIRST+COUNT-1)-th call of OP
//                            on such a path, another writer replaces TARGET
//                            with a copy of SOURCE, renamed over it.
// fsync is counted and may fail, but is not passed on to the system.
constexpr std::string_view faultAtVariable = "KEYWARDEN_FAULT_AT";
constexpr std::string_view faultTraceVariable = "KEYWARDEN_FAULT_TRACE";
constexpr std::string_view faultKeepVariable = "KEYWARDEN_FAULT_KEEP";
constexpr std::string_view faultClockVariable = "KEYWARDEN_FAULT_CLOCK";
constexpr std::string_view faultAlwaysVariable = "KEYWARDEN_FAULT_ALWAYS";
constexpr std::string_view killAfterVariable = "KEYWARDEN_KILL_AFTER";
constexpr std::string_view replaceBeforeVariable = "KEYWARDEN_REPLACE_BEFORE";

} // namespace kwtest
