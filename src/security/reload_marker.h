// SPDX-License-Identifier: MIT
#pragma once

#include "config/settings.h"
#include "report/report.h"

#include <string>
#include <string_view>

namespace kw {

// The marker ".keywarden-reload-due" beside the list's target says that the
// list was replaced and its readers have not yet been told (AFTER_CHANGE has
// not yet ended with 0 since). It outlives a run that is killed or fails in
// between, so the next run tells them even when it changes nothing.
constexpr std::string_view reloadMarkerName = ".keywarden-reload-due";

// The marker's path: in the directory of the list's target (through every
// symbolic link), or of the list path itself when that leads nowhere.
std::string reloadMarkerPath(const std::string& listPath);

// Called before every replacement of the list. With AFTER_CHANGE set, makes
// sure the marker exists: when nothing has its name, creates it and syncs
// its directory, so it is on disk before the list changes; an entry of any
// kind there (a FIFO, a directory, a dangling link) marks the reload as due
// already. With AFTER_CHANGE empty it does nothing. A failure ends the run,
// the list untouched.
void markReloadDue(const Settings& settings);

// True when AFTER_CHANGE is set and an entry of any kind has the marker's
// name (a link is not followed).
bool reloadIsDue(const Settings& settings);

// Removes the marker and syncs its directory. A marker that is no regular
// file is unlinked (a link) or removed (an empty directory); one that cannot
// be is reported as left alone, and the reload counts as done. The failure
// to delete a regular marker ends the run.
void clearReloadDue(const Settings& settings, Report& report);

} // namespace kw
