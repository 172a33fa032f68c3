// SPDX-License-Identifier: MIT
#include "platform/temporary_files.h"

#include "platform/directory.h"
#include "platform/handles.h"
#include "platform/host_calls.h"
#include "platform/paths.h"
#include "platform/runtime_failure.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace kw {

namespace {

// Creates files under random names, clears away those an earlier run left, and carries a staged
// file from creation to its end. A staged file takes its bytes, permissions and owner while its
// descriptor is open; finishing or writing it whole syncs and closes it, and a commit renames it.
// The destructor goes by the state: a file still Staged is removed, so commit and removal set
// another state only after their file operation has succeeded. The name test behind the clearing
// uses the same constants as the name maker, so both must keep one pattern.
constexpr std::size_t randomDigits = 8;
constexpr std::string_view temporaryExtension = ".tmp";
constexpr int nameTries = 100;

// Each byte gives two digits, so randomDigits must stay even: 8 digits take 4 bytes. An odd count
// would yield a name one digit short, which isTemporaryName then refuses.
std::string randomHexDigits() {
    std::array<unsigned char, randomDigits / 2> bytes{};
    std::size_t have = 0;
    // getrandom may return fewer bytes than asked for or be interrupted, so the loop goes on from
    // the bytes it already has.
    while (have < bytes.size()) {
        const ssize_t got = host::getrandom(bytes.data() + have, bytes.size() - have, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // A return of 0 sets no errno, so EIO is reported in its place.
        if (got <= 0)
            failOperation(got < 0 ? errno : EIO, "get random bytes", "", OperationKind::Read);
        have += static_cast<std::size_t>(got);
    }
    constexpr std::string_view digits = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : bytes) {
        // High half first: the byte 0x3f becomes "3" and then "f".
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

bool isLowerHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

} // namespace

OutputFile createTemporaryFile(const std::string& directory, std::string_view stem,
                               mode_t permissions) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    std::string path;
    for (int tries = 0; tries < nameTries; ++tries) {
        // The path is declared outside the loop so that the failure below can name the last one
        // tried.
        path = pathInDirectory(directory, temporaryName(stem));
        FileDescriptor opened = openRetrying(path, flags, creationPermissions(permissions));
        if (opened.isOpen()) {
            OutputFile file;
            file.descriptor = std::move(opened);
            file.path = path;
            return file;
        }
        // Only a taken name is worth another draw; an error such as a missing directory would come
        // back on each try.
        if (errno != EEXIST)
            break;
    }
    failOperation(errno, "create", path, OperationKind::Open);
}

std::string temporaryName(std::string_view stem) {
    return std::string(stem) + randomHexDigits() + std::string(temporaryExtension);
}

bool isTemporaryName(std::string_view name, std::string_view stem) {
    // The length is compared first, which keeps the substr calls below in range. For the 16
    // characters of ".keywarden-list-" a name must have 16 + 8 + 4 = 28.
    if (name.size() != stem.size() + randomDigits + temporaryExtension.size() ||
        name.substr(0, stem.size()) != stem ||
        name.substr(stem.size() + randomDigits) != temporaryExtension)
        return false;
    for (const char c : name.substr(stem.size(), randomDigits))
        if (!isLowerHexDigit(c))
            return false;
    return true;
}

std::vector<std::string> removeStaleTemporaries(const std::string& directory,
                                                const std::vector<std::string_view>& stems) {
    // Housekeeping only: a directory that cannot be listed shows no
    // leftovers, and the run goes on (the scan reports an unlistable netmail
    // directory; the list's directory needs no read right for a rewrite).
    // Entries are deleted as they are listed, so nothing is kept per entry
    // however many stored messages the directory holds.
    std::vector<std::string> leftAlone;
    DirectoryHandle listing(host::opendir(directoryOrCurrent(directory).c_str()));
    if (!listing.isOpen())
        return leftAlone;
    while (const dirent* entry = host::readdir(listing.listing)) {
        const std::string_view name = entry->d_name;
        if (std::none_of(stems.begin(), stems.end(),
                         [name](std::string_view stem) { return isTemporaryName(name, stem); }))
            continue;
        const std::string path = pathInDirectory(directory, name);
        struct stat info {};
        // lstat looks at the entry itself, so a link counts as a link and is left alone, even when
        // it points to a regular file. An entry that cannot be examined is passed over.
        if (host::lstat(path.c_str(), &info) != 0)
            continue;
        if (!S_ISREG(info.st_mode)) {
            leftAlone.push_back(path);
            continue;
        }
        // ENOENT means the entry went away after lstat, which is the result wanted here.
        if (host::unlink(path.c_str()) != 0 && errno != ENOENT)
            failOperation(errno, "delete", path, OperationKind::Other);
    }
    return leftAlone;
}

// The state is copied, so the source may still say Staged. Its path is cleared explicitly because
// a moved-from string has no guaranteed content, and the destructor relies on it being empty.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : file(std::move(other.file)), current(other.current) {
    // The moved-from owner holds no file, and removes nothing.
    other.file.path.clear();
}

StagedFile::~StagedFile() {
    if (current != StagedState::Staged || file.path.empty())
        return;
    // The descriptor is closed before the name goes. This may run while a
    // failure unwinds: nothing escapes it, and a file it cannot remove stays
    // as a killed run's would.
    try {
        file.descriptor = FileDescriptor();
        removeFileQuietly(file.path);
    } catch (...) {
    }
}

StagedFile createStagedFile(const std::string& path, mode_t permissions) {
    StagedFile staged;
    staged.file = createNewFile(path, permissions);
    return staged;
}

StagedFile createStagedTemporary(const std::string& directory, std::string_view stem,
                                 mode_t permissions) {
    StagedFile staged;
    staged.file = createTemporaryFile(directory, stem, permissions);
    return staged;
}

// The owner gets a path but no open descriptor: it can be committed or removed, but not written
// to.
StagedFile keptStagedFile(const std::string& path) {
    StagedFile staged;
    staged.file.path = path;
    staged.current = StagedState::Kept;
    return staged;
}

void writeStagedBytes(StagedFile& staged, std::string_view bytes) {
    writeBytes(staged.file, bytes);
}

void setStagedPermissions(StagedFile& staged, mode_t permissions) {
    setPermissions(staged.file, permissions);
}

bool changeStagedOwner(StagedFile& staged, uid_t owner, gid_t group) {
    return changeOwner(staged.file, owner, group);
}

// The identity is taken after the sync and before the close, while the descriptor still refers to
// the written file.
FileIdentity finishStagedFile(StagedFile& staged) {
    syncFile(staged.file);
    const FileIdentity written = identityOf(staged.file);
    closeFile(staged.file);
    return written;
}

void writeStagedFile(StagedFile& staged, std::string_view bytes) {
    writeBytes(staged.file, bytes);
    syncFile(staged.file);
    closeFile(staged.file);
}

// A false return leaves the state unchanged, so the same file can be offered another target.
bool commitStagedNoReplace(StagedFile& staged, const std::string& target) {
    if (!renameNoReplace(staged.file.path, target))
        return false;
    staged.current = StagedState::Committed;
    return true;
}

void commitStagedReplacing(StagedFile& staged, const std::string& target) {
    renameFile(staged.file.path, target);
    staged.current = StagedState::Committed;
}

void keepStagedFile(StagedFile& staged) {
    staged.current = StagedState::Kept;
}

// If the deletion throws, the state stays as it was: a Staged file gets a second, quiet attempt
// from the destructor, and a Kept one stays.
void removeStagedFile(StagedFile& staged) {
    deleteFile(staged.file.path);
    staged.current = StagedState::Removed;
}

} // namespace kw
