// SPDX-License-Identifier: MIT
#pragma once

namespace kw {

// A closed standard output (a pipe whose reader went away) is a failed
// write like a full one, not the end of the process.
void ignoreBrokenPipe();

// While one of these exists, SIGTERM, SIGINT, SIGHUP and SIGQUIT wait: from
// the change of the list through the deletion of the request to the
// publication of its answer, so that a stop asked for meanwhile takes effect
// after the answer is out: when it goes (also on the way out of a failure).
// One at a time.
struct StopSignalsHeld {
    StopSignalsHeld();
    ~StopSignalsHeld();
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;
};

} // namespace kw
