#include "platform/console.h"

#include "platform/host_calls.h"
#include "platform/runtime_failure.h"

#include <cerrno>

namespace kw {

void writeConsole(Console& console, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = host::write(console.descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            failWithNumber(errorNumber::writeFailed, "write", "standard output");
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace kw
