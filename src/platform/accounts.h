#pragma once

#include <sys/types.h>

namespace kw {

// The user the process acts as.
uid_t effectiveUser();

// True when the user has the group as its primary group or is listed as a
// member of it. An unknown user or group gives false.
bool userIsInGroup(uid_t user, gid_t group);

} // namespace kw
