// SPDX-License-Identifier: MIT
// The floor of a robot run: the file work no robot can avoid.
//
//   bench_floor NETMAIL LIST ANSWERS LIST_CHANGES ANSWER_BYTES [TALLY_WRITES TALLY_BYTES
//               [DELETIONS]]
//
// Reads every *.msg of NETMAIL once; writes ANSWERS files of ANSWER_BYTES
// bytes into NETMAIL, each written under a temporary name, synced, renamed
// without replacing and followed by a sync of the directory; then makes
// LIST_CHANGES durable replacements of LIST (a temporary copy, synced,
// renamed over the list, the directory synced), as the robot does per
// answer and per list change; then TALLY_WRITES durable replacements of a
// tally beside LIST, TALLY_BYTES in all (the sizes of the robot's tally
// writes added up), as the robot does per tally write.
//
// The floor leaves out the deletion of the requests, as it was defined when
// the goals against it were set. DELETIONS (default 0) shows what they cost:
// before each of the first DELETIONS answers takes its name, one of the
// messages read is deleted, as the robot deletes a request before its
// answer goes out.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "bench_floor: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

bool isMessageName(const char* name) {
    const std::size_t length = std::strlen(name);
    return name[0] != '.' && length > 4 && strcasecmp(name + length - 4, ".msg") == 0;
}

void readAll(const std::string& path, char* buffer, std::size_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("open " + path);
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, size)) > 0) {
    }
    if (got < 0)
        fail("read " + path);
    ::close(fd);
}

void syncDirectory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0)
        fail("sync " + directory);
    ::close(fd);
}

void writeDurably(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fsync(fd) != 0 || ::close(fd) != 0)
        fail("write " + path);
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6 && argc != 8 && argc != 9) {
        std::fprintf(stderr, "usage: bench_floor NETMAIL LIST ANSWERS LIST_CHANGES "
                             "ANSWER_BYTES [TALLY_WRITES TALLY_BYTES [DELETIONS]]\n");
        return 2;
    }
    const long tallyWrites = argc >= 8 ? std::strtol(argv[6], nullptr, 10) : 0;
    const long tallyBytes = argc >= 8 ? std::strtol(argv[7], nullptr, 10) : 0;
    const long deletions = argc == 9 ? std::strtol(argv[8], nullptr, 10) : 0;
    const std::string netmail = argv[1];
    const std::string list = argv[2];
    const long answers = std::strtol(argv[3], nullptr, 10);
    const long listChanges = std::strtol(argv[4], nullptr, 10);
    const std::string answer(std::strtoul(argv[5], nullptr, 10), 'a');

    static char buffer[65536];
    std::vector<std::string> deleted;
    DIR* listing = ::opendir(netmail.c_str());
    if (listing == nullptr)
        fail("list " + netmail);
    while (const dirent* entry = ::readdir(listing))
        if (isMessageName(entry->d_name)) {
            const std::string path = netmail + "/" + entry->d_name;
            readAll(path, buffer, sizeof buffer);
            if (static_cast<long>(deleted.size()) < deletions)
                deleted.push_back(path);
        }
    ::closedir(listing);

    for (long k = 0; k < answers; ++k) {
        const std::string temporary = netmail + "/.floor-" + std::to_string(k) + ".tmp";
        writeDurably(temporary, answer);
        if (static_cast<std::size_t>(k) < deleted.size() && ::unlink(deleted[k].c_str()) != 0)
            fail("delete " + deleted[k]);
        const std::string name = netmail + "/floor-" + std::to_string(k) + ".ans";
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) != 0)
            fail("rename " + name);
        syncDirectory(netmail);
    }

    // Requests deleted without an answer (a locked sender's).
    for (std::size_t k = static_cast<std::size_t>(answers); k < deleted.size(); ++k)
        if (::unlink(deleted[k].c_str()) != 0)
            fail("delete " + deleted[k]);

    std::string listBytes;
    {
        const int fd = ::open(list.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            fail("open " + list);
        ssize_t got = 0;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
            listBytes.append(buffer, static_cast<std::size_t>(got));
        ::close(fd);
    }
    const std::string listDirectory = directoryOf(list);
    const std::string temporary = listDirectory + "/floor-list.tmp";
    for (long k = 0; k < listChanges; ++k) {
        writeDurably(temporary, listBytes);
        if (std::rename(temporary.c_str(), list.c_str()) != 0)
            fail("rename " + list);
        syncDirectory(listDirectory);
    }

    // Each tally write of the robot's, of the robot's mean size.
    const std::string tally = listDirectory + "/floor-tally";
    const std::string tallyTemporary = tally + ".tmp";
    const std::string tallyText(
        tallyWrites > 0 ? static_cast<std::size_t>(tallyBytes / tallyWrites) : 0, 't');
    for (long k = 0; k < tallyWrites; ++k) {
        writeDurably(tallyTemporary, tallyText);
        if (std::rename(tallyTemporary.c_str(), tally.c_str()) != 0)
            fail("rename " + tally);
        syncDirectory(listDirectory);
    }
    return 0;
}
