// SPDX-License-Identifier: MIT
#include "platform/signals.h"

#include "platform/host_calls.h"

#include <csignal>
#include <initializer_list>

namespace kw {

namespace {

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaddset(&set, signal);
    return set;
}

} // namespace

// Neither call can fail with these arguments; there is nothing to check.
void ignoreBrokenPipe() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    host::sigaction(SIGPIPE, &action, nullptr);
}

StopSignalsHeld::StopSignalsHeld() {
    const sigset_t set = stopSignals();
    host::sigprocmask(SIG_BLOCK, &set, nullptr);
}

StopSignalsHeld::~StopSignalsHeld() {
    const sigset_t set = stopSignals();
    // A stop signal that arrived meanwhile is delivered here. The signals are unblocked outright,
    // not set back to an earlier mask, so an inner holder would end an outer one's protection.
    host::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

} // namespace kw
