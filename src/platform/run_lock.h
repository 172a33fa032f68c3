#pragma once

#include "platform/handles.h"

#include <string>

namespace kw {

// The exit code of a run that found another run at work (EX_TEMPFAIL).
constexpr int anotherRunExitCode = 75;

// Takes the exclusive lock (flock) on the directory itself, without waiting:
// true when lock now holds it until it is closed (the system releases it
// when the process ends, however it ends), false when another process holds
// it. No file is created. Any other failure ends the run.
bool lockDirectory(const std::string& directory, FileDescriptor& lock);

} // namespace kw
