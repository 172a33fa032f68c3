#include "platform/console.h"

#include "platform/runtime_failure.h"

#include <cerrno>
#include <unistd.h>

namespace kw {

namespace {

void writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            failWithNumber(errorNumber::writeFailed, "write", "standard output");
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace

void holdConsolePiece(Console& console, std::string_view bytes) {
    console.pending += bytes;
}

void writeConsole(Console& console, std::string_view bytes) {
    if (console.pending.empty()) {
        writeAll(console.descriptor, bytes);
        return;
    }
    console.pending += bytes;
    std::string line;
    line.swap(console.pending);
    writeAll(console.descriptor, line);
}

} // namespace kw
