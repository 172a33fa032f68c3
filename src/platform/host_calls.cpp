// SPDX-License-Identifier: MIT
#include "platform/host_calls.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kw::host {

// Passes each call straight to the system or C library, leaving result and errno as they come
// back. Nothing is retried here: an EINTR or a short read or write reaches the caller, which has
// to loop, as openRetrying does. The leading :: matters throughout, because inside this namespace
// the bare name would find the wrapper itself and recurse without end.
int open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

ssize_t read(int fd, void* buffer, std::size_t size) {
    return ::read(fd, buffer, size);
}

// Reads at the given offset and leaves the descriptor's own position alone, so it can be mixed
// with read on the same descriptor.
ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) {
    return ::pread(fd, buffer, size, offset);
}

ssize_t write(int fd, const void* buffer, std::size_t size) {
    return ::write(fd, buffer, size);
}

int fsync(int fd) {
    return ::fsync(fd);
}

int close(int fd) {
    return ::close(fd);
}

// The word struct is needed in these signatures: the function stat declared in this namespace
// hides the type of the same name.
int fstat(int fd, struct stat* info) {
    return ::fstat(fd, info);
}

int stat(const char* path, struct stat* info) {
    return ::stat(path, info);
}

int lstat(const char* path, struct stat* info) {
    return ::lstat(path, info);
}

int ftruncate(int fd, off_t length) {
    return ::ftruncate(fd, length);
}

int unlink(const char* path) {
    return ::unlink(path);
}

int rename(const char* from, const char* to) {
    return std::rename(from, to);
}

// AT_FDCWD makes relative names count from the current directory, as with plain rename. An
// existing target gives -1 with EEXIST and both names stay as they were.
int renameNoReplace(const char* from, const char* to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

// Both names must exist; a missing one gives ENOENT, where plain rename would accept a free
// target.
int renameExchange(const char* from, const char* to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE);
}

int link(const char* from, const char* to) {
    return ::link(from, to);
}

int fchown(int fd, uid_t owner, gid_t group) {
    return ::fchown(fd, owner, group);
}

int fchmod(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}

DIR* opendir(const char* path) {
    return ::opendir(path);
}

dirent* readdir(DIR* listing) {
    // readdir returns null both at the end and on an error, and leaves errno alone at the end.
    // Clearing it first lets the caller tell the two apart; a value left by an earlier call would
    // look like a failure.
    errno = 0;
    return ::readdir(listing);
}

int closedir(DIR* listing) {
    return ::closedir(listing);
}

int flock(int fd, int operation) {
    return ::flock(fd, operation);
}

char* realpath(const char* path, char* resolved) {
    return ::realpath(path, resolved);
}

ssize_t getrandom(void* buffer, std::size_t size, unsigned flags) {
    return ::getrandom(buffer, size, flags);
}

ssize_t readlink(const char* path, char* buffer, std::size_t size) {
    return ::readlink(path, buffer, size);
}

char* getcwd(char* buffer, std::size_t size) {
    return ::getcwd(buffer, size);
}

int gettimeofday(timeval* now) {
    return ::gettimeofday(now, nullptr);
}

uid_t geteuid() {
    return ::geteuid();
}

int getpwuid_r(uid_t user, passwd* account, char* buffer, std::size_t size, passwd** found) {
    return ::getpwuid_r(user, account, buffer, size, found);
}

// The parameter group hides the type, hence struct group in the rest of the list. As with the
// other _r lookups, an unknown id gives 0 with found set to null, so callers must check both.
int getgrgid_r(gid_t group, struct group* entry, char* buffer, std::size_t size,
               struct group** found) {
    return ::getgrgid_r(group, entry, buffer, size, found);
}

int getpwnam_r(const char* name, passwd* account, char* buffer, std::size_t size, passwd** found) {
    return ::getpwnam_r(name, account, buffer, size, found);
}

gid_t getegid() {
    return ::getegid();
}

int getgroups(int size, gid_t* groups) {
    return ::getgroups(size, groups);
}

int access(const char* path, int mode) {
    return ::access(path, mode);
}

int mkdir(const char* path, mode_t mode) {
    return ::mkdir(path, mode);
}

int rmdir(const char* path) {
    return ::rmdir(path);
}

int symlink(const char* target, const char* path) {
    return ::symlink(target, path);
}

int isatty(int fd) {
    return ::isatty(fd);
}

int tcgetattr(int fd, termios* settings) {
    return ::tcgetattr(fd, settings);
}

int tcsetattr(int fd, int when, const termios* settings) {
    return ::tcsetattr(fd, when, settings);
}

int posixSpawn(pid_t* child, const char* path, const posix_spawn_file_actions_t* actions,
               const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
    return ::posix_spawn(child, path, actions, attributes, argv, envp);
}

pid_t waitpid(pid_t child, int* status, int options) {
    return ::waitpid(child, status, options);
}

int kill(pid_t process, int signalNumber) {
    return ::kill(process, signalNumber);
}

int nanosleep(const timespec* duration, timespec* remaining) {
    return ::nanosleep(duration, remaining);
}

int sigaction(int signalNumber, const struct sigaction* action, struct sigaction* previous) {
    return ::sigaction(signalNumber, action, previous);
}

int sigprocmask(int how, const sigset_t* set, sigset_t* old) {
    return ::sigprocmask(how, set, old);
}

} // namespace kw::host
