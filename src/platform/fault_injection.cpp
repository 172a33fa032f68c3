/*
 * Keeps one process-wide list of planned failures and answers each operation from it. A fault is
 * used up when it strikes, and among several that match, the earliest planned with no skips left
 * goes first.
 */
#include "platform/fault_injection.h"

#include <vector>

namespace kw {

namespace {

struct InjectedFault {
    std::string operation;
    std::string pathPart;
    int skip;
    int osError;
};

std::vector<InjectedFault>& faults() {
    static std::vector<InjectedFault> planned;
    return planned;
}

} // namespace

void injectFault(std::string_view operation, std::string_view pathPart, int skip, int osError) {
    faults().push_back({std::string(operation), std::string(pathPart), skip, osError});
}

void clearFaults() {
    faults().clear();
}

int injectedFaultFor(std::string_view operation, const std::string& path) {
    for (auto it = faults().begin(); it != faults().end(); ++it) {
        if (it->operation != operation || path.find(it->pathPart) == std::string::npos)
            continue;
        // A call that is let through here still goes on to the later faults, so one call can count
        // down several of them.
        if (it->skip > 0) {
            --it->skip;
            continue;
        }
        const int osError = it->osError;
        faults().erase(it);
        return osError;
    }
    return 0;
}

} // namespace kw
