#include "platform/run_lock.h"

#include "platform/handles.h"
#include "platform/host_calls.h"
#include "platform/runtime_failure.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace kw {

bool lockDirectory(const std::string& directory, FileDescriptor& lock) {
    const std::string path = directory.empty() ? "." : directory;
    FileDescriptor opened = openRetrying(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (!opened.isOpen())
        failOperation(errno, "open", path, OperationKind::Open);
    for (;;) {
        if (host::flock(opened.number, LOCK_EX | LOCK_NB) == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return false;
        failOperation(errno, "lock", path, OperationKind::Other);
    }
    lock = std::move(opened);
    return true;
}

} // namespace kw
