#include "platform/run_lock.h"

#include "platform/host_calls.h"
#include "platform/runtime_failure.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace kw {

bool lockDirectory(const std::string& directory, FileDescriptor& lock) {
    const std::string path = directory.empty() ? "." : directory;
    int fd = -1;
    do {
        fd = host::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    } while (fd < 0 && errno == EINTR);
    FileDescriptor opened(fd);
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
