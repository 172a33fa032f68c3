// SPDX-License-Identifier: MIT
#pragma once

#include <csignal>
#include <cstddef>
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>

// Every call the robot makes into the operating system, in one place. The
// product links the plain implementation (kw_host); the tests link one that
// counts the calls and makes chosen ones fail. Each behaves as the POSIX call
// of that name: a result and errno, no exceptions.
namespace kw::host {

int open(const char* path, int flags, mode_t mode);
ssize_t read(int fd, void* buffer, std::size_t size);
ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset);
ssize_t write(int fd, const void* buffer, std::size_t size);
int fsync(int fd);
int close(int fd);
int fstat(int fd, struct stat* info);
int stat(const char* path, struct stat* info);
int lstat(const char* path, struct stat* info);
int ftruncate(int fd, off_t length);
int unlink(const char* path);
int rename(const char* from, const char* to);
// renameat2 with RENAME_NOREPLACE.
int renameNoReplace(const char* from, const char* to);
// renameat2 with RENAME_EXCHANGE: the two names swap their files.
int renameExchange(const char* from, const char* to);
int link(const char* from, const char* to);
int fchown(int fd, uid_t owner, gid_t group);
int fchmod(int fd, mode_t mode);
DIR* opendir(const char* path);
// readdir; errno is 0 when the listing simply ends.
dirent* readdir(DIR* listing);
int closedir(DIR* listing);
int flock(int fd, int operation);
// realpath into a buffer of PATH_MAX bytes.
char* realpath(const char* path, char* resolved);
ssize_t getrandom(void* buffer, std::size_t size, unsigned flags);
ssize_t readlink(const char* path, char* buffer, std::size_t size);
char* getcwd(char* buffer, std::size_t size);
int gettimeofday(timeval* now);
uid_t geteuid();
int getpwuid_r(uid_t user, passwd* account, char* buffer, std::size_t size, passwd** found);
int getgrgid_r(gid_t group, struct group* entry, char* buffer, std::size_t size,
               struct group** found);
int getpwnam_r(const char* name, passwd* account, char* buffer, std::size_t size, passwd** found);
gid_t getegid();
int getgroups(int size, gid_t* groups);
int access(const char* path, int mode);
int mkdir(const char* path, mode_t mode);
int rmdir(const char* path);
int symlink(const char* target, const char* path);
int isatty(int fd);
int tcgetattr(int fd, termios* settings);
int tcsetattr(int fd, int when, const termios* settings);
// posix_spawn: returns 0 or the error number (errno is not used).
int posixSpawn(pid_t* child, const char* path, const posix_spawn_file_actions_t* actions,
               const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]);
pid_t waitpid(pid_t child, int* status, int options);
int kill(pid_t process, int signalNumber);
int nanosleep(const timespec* duration, timespec* remaining);
int sigaction(int signalNumber, const struct sigaction* action, struct sigaction* previous);
int sigprocmask(int how, const sigset_t* set, sigset_t* old);

} // namespace kw::host
