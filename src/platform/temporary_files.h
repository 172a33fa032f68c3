// SPDX-License-Identifier: MIT
#pragma once

#include "platform/files.h"

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace kw {

// Temporary files of the robot are named stem, 8 random lower-case
// hexadecimal digits and ".tmp", e.g. ".keywarden-list-3f09a1c2.tmp". The
// leading "." keeps them out of every "*.msg" listing.
constexpr std::string_view temporaryAnswerStem = ".keywarden-answer-";
constexpr std::string_view temporaryListStem = ".keywarden-list-";
// The operator's copy of the list that keywarden-tool edit makes beside it.
constexpr std::string_view editCopyStem = ".keywarden-edit-";
// The new tally of bad passwords, written beside the list.
constexpr std::string_view temporaryTallyStem = ".keywarden-tally-";

// Creates a new temporary file in directory under a name no file has (the
// creation is exclusive; a name that exists is never touched, another one is
// drawn), with creationPermissions (less the umask). A failure ends the run.
OutputFile createTemporaryFile(const std::string& directory, std::string_view stem,
                               mode_t permissions);

// A new temporary name of stem: stem, 8 random digits and ".tmp".
std::string temporaryName(std::string_view stem);

// True when name is stem, 8 lower-case hexadecimal digits and ".tmp".
bool isTemporaryName(std::string_view name, std::string_view stem);

// Deletes the regular files of directory whose name is a temporary name of
// one of stems: files that an earlier run left when it was killed. Only a
// run that holds the run lock may call it. Returns the paths of the entries
// of such a name that are no regular files (a FIFO, a directory, a link):
// they are left alone. A directory that does not exist, or that cannot be
// listed, shows none; a leftover that cannot be deleted ends the run.
std::vector<std::string> removeStaleTemporaries(const std::string& directory,
                                                const std::vector<std::string_view>& stems);

// Where a staged file is: written under its own name, given its final name,
// left on disk for a later run, or removed.
enum class StagedState { Staged, Committed, Kept, Removed };

// A file written under a name of its own and then either committed (given
// its final name) or removed: its one owner from creation to either end.
// When the owner goes out of scope, a file still staged is removed (where
// the host allows); a kept one stays on disk for a later run. Only the
// procedures below reach its file.
struct StagedFile {
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();

    const std::string& path() const { return file.path; }
    StagedState state() const { return current; }

  private:
    // Made only by the procedures below, so that no owner is made up.
    StagedFile() = default;

    OutputFile file; // open until finishStagedFile
    StagedState current = StagedState::Staged;

    friend StagedFile createStagedFile(const std::string& path, mode_t permissions);
    friend StagedFile createStagedTemporary(const std::string& directory, std::string_view stem,
                                            mode_t permissions);
    friend StagedFile keptStagedFile(const std::string& path);
    friend void writeStagedBytes(StagedFile& staged, std::string_view bytes);
    friend void setStagedPermissions(StagedFile& staged, mode_t permissions);
    friend bool changeStagedOwner(StagedFile& staged, uid_t owner, gid_t group);
    friend FileIdentity finishStagedFile(StagedFile& staged);
    friend void writeStagedFile(StagedFile& staged, std::string_view bytes);
    friend bool commitStagedNoReplace(StagedFile& staged, const std::string& target);
    friend void commitStagedReplacing(StagedFile& staged, const std::string& target);
    friend void keepStagedFile(StagedFile& staged);
    friend void removeStagedFile(StagedFile& staged);
};

// Creates the staged file at path, which must not exist yet (exclusive, a
// link is never followed). A failure ends the run.
StagedFile createStagedFile(const std::string& path, mode_t permissions);
// The same under a new temporary name of stem in directory.
StagedFile createStagedTemporary(const std::string& directory, std::string_view stem,
                                 mode_t permissions);
// The owner of a staged file that an earlier run left at path: kept, so
// that it stays on disk whatever happens unless it is committed.
StagedFile keptStagedFile(const std::string& path);
// Writes bytes to the open file, as writeBytes does.
void writeStagedBytes(StagedFile& staged, std::string_view bytes);
// The file's permission bits and owner, as setPermissions and changeOwner
// set them.
void setStagedPermissions(StagedFile& staged, mode_t permissions);
bool changeStagedOwner(StagedFile& staged, uid_t owner, gid_t group);
// Flushes what was written to disk and closes the file; returns the
// identity of what was written.
FileIdentity finishStagedFile(StagedFile& staged);
// Writes every byte, flushes them to disk and closes the file.
void writeStagedFile(StagedFile& staged, std::string_view bytes);
// Gives the staged file the name target unless target exists: false then,
// and it stays staged.
bool commitStagedNoReplace(StagedFile& staged, const std::string& target);
// Gives the staged file the name target, replacing what has it.
void commitStagedReplacing(StagedFile& staged, const std::string& target);
// Leaves the staged file on disk whatever happens next.
void keepStagedFile(StagedFile& staged);
// Removes the staged file now, whatever its name holds by then; a failure
// ends the run.
void removeStagedFile(StagedFile& staged);

} // namespace kw
