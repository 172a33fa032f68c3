// SPDX-License-Identifier: MIT
#include "platform/stop_ends_process.h"

#include "platform/host_calls.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace kw {

namespace {

constexpr std::array<int, 3> endingSignals = {SIGHUP, SIGTERM, SIGINT};

// What the handler needs. Its texts change only while the ending signals
// are blocked, so the handler never sees one half written.
struct StopState {
    std::string stopLine;
    int exitCode = 1;
    std::string leftover;
    std::array<struct sigaction, endingSignals.size()> saved{};
    std::array<bool, endingSignals.size()> handled{};
};

StopState state;

sigset_t endingSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : endingSignals)
        sigaddset(&set, signal);
    return set;
}

// Blocks the ending signals for its lifetime.
struct EndingSignalsBlocked {
    sigset_t previous{};
    EndingSignalsBlocked() {
        const sigset_t set = endingSet();
        host::sigprocmask(SIG_BLOCK, &set, &previous);
    }
    ~EndingSignalsBlocked() { host::sigprocmask(SIG_SETMASK, &previous, nullptr); }
    EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
    EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;
};

// The handler makes only async-signal-safe calls, and makes them directly:
// the host calls' test version records every call, which a handler may not.
// Every other ending signal waits while it runs, and it never returns.
void endOnStop(int) {
    if (!state.leftover.empty())
        ::unlink(state.leftover.c_str());
    const char* bytes = state.stopLine.data();
    std::size_t left = state.stopLine.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, bytes, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    ::_exit(state.exitCode);
}

} // namespace

StopEndsProcess::StopEndsProcess(std::string_view stopLine, int exitCode) {
    const EndingSignalsBlocked blocked;
    state.stopLine = std::string(stopLine) + "\n";
    state.exitCode = exitCode;
    state.leftover.clear();
    struct sigaction action {};
    action.sa_handler = endOnStop;
    action.sa_mask = endingSet();
    sigaddset(&action.sa_mask, SIGQUIT);
    for (std::size_t k = 0; k < endingSignals.size(); ++k) {
        host::sigaction(endingSignals[k], nullptr, &state.saved[k]);
        state.handled[k] = state.saved[k].sa_handler != SIG_IGN;
        if (state.handled[k])
            host::sigaction(endingSignals[k], &action, nullptr);
    }
}

StopEndsProcess::~StopEndsProcess() {
    const EndingSignalsBlocked blocked;
    for (std::size_t k = 0; k < endingSignals.size(); ++k)
        if (state.handled[k])
            host::sigaction(endingSignals[k], &state.saved[k], nullptr);
    state.handled = {};
    state.leftover.clear();
}

void removeOnStop(StopEndsProcess&, const std::string& path) {
    const EndingSignalsBlocked blocked;
    state.leftover = path;
}

} // namespace kw
