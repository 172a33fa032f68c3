#pragma once

#include <string>
#include <string_view>

namespace kw {

// Test seam of the host layer: makes a later call of one file operation fail
// as if the operating system had refused it. The product never sets a fault.
// operation is one of "open", "create", "read", "write", "sync", "close",
// "rename", "delete", "link"; pathPart limits the fault to paths holding it
// (empty: any path); skip is the number of matching calls that still succeed.
void injectFault(std::string_view operation, std::string_view pathPart, int skip, int osError);
void clearFaults();

// Called by the host layer before each operation: the errno to fail with, or 0.
int injectedFaultFor(std::string_view operation, const std::string& path);

} // namespace kw
