#include "tool/after_list_replaced.h"

namespace kw {

int afterListReplaced(ToolOutput& output, const Settings& settings) {
    (void)output;
    (void)settings;
    return toolExit::ok;
}

} // namespace kw
