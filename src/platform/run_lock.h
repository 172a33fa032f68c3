// SPDX-License-Identifier: MIT
#pragma once

#include "platform/exit_codes.h"
#include "platform/handles.h"

#include <chrono>
#include <string>
#include <vector>

namespace kw {

// The moment up to which a lock held by another process is waited for; the
// default one has passed already: no wait.
using LockDeadline = std::chrono::steady_clock::time_point;

// Takes the exclusive lock (flock) on the directory itself, trying again
// until deadline while another process holds it: true when lock now holds it
// until it is closed (the system releases it when the process ends, however
// it ends), false when another process still holds it at the deadline. No
// file is created. Any other failure ends the run.
bool lockDirectory(const std::string& directory, FileDescriptor& lock, LockDeadline deadline = {});

// The locks a run holds to its end, one per directory.
struct RunLocks {
    std::vector<FileDescriptor> held;
};

// Takes the locks of everything a run writes: the program directory, the
// netmail directory and the directory of the list (its target, through
// symbolic links), each with lockDirectory, in the order of their device and
// inode numbers, one lock for a directory in several roles. So two robots
// that share one of them never run at once, and never each hold what the
// other needs. A lock held by another process is waited for, at most wait
// for all of them together (LOCK_WAIT). True when locks holds them all;
// false when another process still holds any then (nothing is held then).
// A netmail or list directory that does not exist is not locked. Any other
// failure ends the run. Every program that changes what a run changes (the
// robot, keywarden-tool edit) calls it.
bool lockRunDirectories(const std::string& programDirectory, const std::string& netmailDirectory,
                        const std::string& securityListPath, RunLocks& locks,
                        std::chrono::seconds wait = std::chrono::seconds(0));

} // namespace kw
