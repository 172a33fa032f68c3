#pragma once

#include "config/settings.h"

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
// sure the marker exists: when it does not, creates it and syncs its
// directory, so it is on disk before the list changes. With AFTER_CHANGE
// empty it does nothing. A failure ends the run, the list untouched.
void markReloadDue(const Settings& settings);

// True when AFTER_CHANGE is set and the marker exists.
bool reloadIsDue(const Settings& settings);

// Removes the marker and syncs its directory; a failure ends the run.
void clearReloadDue(const Settings& settings);

} // namespace kw
