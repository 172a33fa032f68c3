#include "platform/files.h"

#include "platform/fault_injection.h"
#include "platform/runtime_failure.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace kw {

namespace {

// Runs the host call unless a test has planned a fault for it.
template <typename Call>
auto withFault(std::string_view operation, const std::string& path, Call call) -> decltype(call()) {
    if (const int osError = injectedFaultFor(operation, path); osError != 0) {
        errno = osError;
        return -1;
    }
    return call();
}

int openChecked(const std::string& path, int flags, mode_t mode, std::string_view operation) {
    int fd = -1;
    do {
        fd = withFault(operation, path, [&] { return ::open(path.c_str(), flags, mode); });
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

std::string readWholeFile(const std::string& path) {
    const int fd = openChecked(path, O_RDONLY | O_CLOEXEC, 0, "open");
    if (fd < 0)
        failOperation(errno, "open", path, OperationKind::Open);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int osError = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        failOperation(osError, "open", path, OperationKind::Open);
    }
    std::string content;
    try {
        if (S_ISREG(info.st_mode) && info.st_size > 0)
            content.reserve(static_cast<std::size_t>(info.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t got =
                withFault("read", path, [&] { return ::read(fd, buffer, sizeof buffer); });
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                const int osError = errno;
                ::close(fd);
                failOperation(osError, "read", path, OperationKind::Read);
            }
            if (got == 0)
                break;
            content.append(buffer, static_cast<std::size_t>(got));
        }
    } catch (const std::bad_alloc&) {
        ::close(fd);
        failWithNumber(errorNumber::outOfMemory, "read", path);
    }
    ::close(fd);
    return content;
}

FileStatus fileStatus(const std::string& path) {
    FileStatus status;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return status;
    status.exists = true;
    status.regular = S_ISREG(info.st_mode);
    status.directory = S_ISDIR(info.st_mode);
    status.permissions = info.st_mode & 07777;
    status.owner = info.st_uid;
    status.group = info.st_gid;
    return status;
}

bool nameIsTaken(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

std::string resolvedPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        failOperation(errno, "resolve", path, OperationKind::Open);
    std::string target(resolved);
    std::free(resolved);
    return target;
}

long processNumber() {
    return static_cast<long>(::getpid());
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

void deleteFile(const std::string& path) {
    if (withFault("delete", path, [&] { return ::unlink(path.c_str()); }) != 0)
        failOperation(errno, "delete", path, OperationKind::Other);
}

void removeFileQuietly(const std::string& path) {
    ::unlink(path.c_str());
}

void renameFile(const std::string& from, const std::string& to) {
    if (withFault("rename", to, [&] { return std::rename(from.c_str(), to.c_str()); }) != 0)
        failOperation(errno, "rename " + from + " to", to, OperationKind::Other);
}

bool renameNoReplace(const std::string& from, const std::string& to) {
    int result = withFault("link", to, [&] {
        return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    });
    if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
        // The file system cannot rename without replacing: a hard link never
        // replaces either; the temporary name is dropped afterwards.
        result = ::link(from.c_str(), to.c_str());
        if (result == 0)
            ::unlink(from.c_str());
    }
    if (result == 0)
        return true;
    if (errno == EEXIST)
        return false;
    failOperation(errno, "rename " + from + " to", to, OperationKind::Write);
}

void syncDirectory(const std::string& directory) {
    const int fd = openChecked(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, "open");
    if (fd < 0)
        failOperation(errno, "open", directory, OperationKind::Open);
    if (withFault("sync", directory, [&] { return ::fsync(fd); }) != 0 && errno != EINVAL) {
        const int osError = errno;
        ::close(fd);
        failOperation(osError, "sync", directory, OperationKind::Write);
    }
    ::close(fd);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : descriptor(other.descriptor), path(std::move(other.path)),
      ownsDescriptor(other.ownsDescriptor) {
    other.descriptor = -1;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        if (descriptor >= 0 && ownsDescriptor)
            ::close(descriptor);
        descriptor = other.descriptor;
        path = std::move(other.path);
        ownsDescriptor = other.ownsDescriptor;
        other.descriptor = -1;
    }
    return *this;
}

OutputFile::~OutputFile() {
    if (descriptor >= 0 && ownsDescriptor)
        ::close(descriptor);
}

OutputFile standardOutputFile() {
    return OutputFile(STDOUT_FILENO, "standard output", false);
}

OutputFile createNewFile(const std::string& path, mode_t permissions) {
    const int fd = openChecked(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               permissions, "create");
    if (fd < 0)
        failOperation(errno, "create", path, OperationKind::Open);
    return OutputFile(fd, path, true);
}

OutputFile createOrEmptyFile(const std::string& path) {
    const int fd = openChecked(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666, "create");
    if (fd < 0)
        failOperation(errno, "create", path, OperationKind::Open);
    return OutputFile(fd, path, true);
}

OutputFile openForAppend(const std::string& path, int& osError) {
    osError = 0;
    const int fd = openChecked(path, O_RDWR | O_APPEND | O_CLOEXEC, 0, "open");
    if (fd < 0) {
        osError = errno;
        return OutputFile();
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        osError = errno;
        ::close(fd);
        return OutputFile();
    }
    // Text ends at the first 0x1A among the last 128 bytes: cut it there.
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
        const off_t tailStart = info.st_size > 128 ? info.st_size - 128 : 0;
        char tail[128];
        const ssize_t got =
            ::pread(fd, tail, static_cast<std::size_t>(info.st_size - tailStart), tailStart);
        for (ssize_t k = 0; k < got; ++k) {
            if (tail[k] == 0x1A) {
                if (::ftruncate(fd, tailStart + k) != 0) {
                    osError = errno;
                    ::close(fd);
                    return OutputFile();
                }
                break;
            }
        }
    }
    return OutputFile(fd, path, true);
}

OutputFile openForAppendOrFail(const std::string& path) {
    int osError = 0;
    OutputFile file = openForAppend(path, osError);
    if (!file.isOpen())
        failOperation(osError, "open", path, OperationKind::Open);
    return file;
}

void writeBytes(OutputFile& file, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = withFault("write", file.path, [&] {
            return ::write(file.descriptor, bytes.data(), bytes.size());
        });
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            failOperation(written < 0 ? errno : ENOSPC, "write", file.path, OperationKind::Write);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void setPermissions(OutputFile& file, mode_t permissions) {
    if (::fchmod(file.descriptor, permissions) != 0)
        failOperation(errno, "chmod", file.path, OperationKind::Write);
}

bool changeOwner(OutputFile& file, uid_t owner, gid_t group) {
    if (withFault("chown", file.path, [&] { return ::fchown(file.descriptor, owner, group); }) == 0)
        return true;
    if (errno != EPERM)
        failOperation(errno, "chown", file.path, OperationKind::Write);
    return false;
}

void syncFile(OutputFile& file) {
    if (withFault("sync", file.path, [&] { return ::fsync(file.descriptor); }) != 0 &&
        errno != EINVAL)
        failOperation(errno, "sync", file.path, OperationKind::Write);
}

void closeFile(OutputFile& file) {
    if (file.descriptor < 0)
        return;
    const int fd = file.descriptor;
    file.descriptor = -1;
    if (!file.ownsDescriptor)
        return;
    if (withFault("close", file.path, [&] { return ::close(fd); }) != 0 && errno != EINTR)
        failOperation(errno, "close", file.path, OperationKind::Write);
}

} // namespace kw
