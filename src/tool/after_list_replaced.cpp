#include "tool/after_list_replaced.h"

#include "run/after_change.h"

namespace kw {

int afterListReplaced(ToolOutput& output, const Settings& settings) {
    // No log is open: the command's report lines go to the console only.
    Report report{output.out, Log{}, Clock{}};
    try {
        return runAfterChangeIfDue(settings, report) ? toolExit::ok : toolExit::failed;
    } catch (const RuntimeFailure& failure) {
        complain(output, "edit: " + failureText(failure) + "; the list is replaced");
        return toolExit::failed;
    }
}

} // namespace kw
