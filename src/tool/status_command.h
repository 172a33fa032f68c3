// SPDX-License-Identifier: MIT
#pragma once

#include "tool/tool_output.h"

#include <string>

namespace kw {

// Shows the node of the robot in robotDir at a glance: whether a run is
// working now (its locks are tried for an instant, never waited for), the
// links in the list, every address of the bad-password tally with its count
// and whether and until when it is locked out, whether the mailer's reload
// is due, the answers that wait staged and the requests to the robot that
// wait in the netmail directory. Changes nothing. Returns 0 when nothing
// needs the operator, 2 when something does (a lock-out, a reload due, a
// staged answer whose request is gone), 1 when what it shows cannot be read
// (no keyswap.cfg, an unreadable list, tally or netmail directory).
int statusCommand(ToolOutput& output, const std::string& robotDir);

} // namespace kw
