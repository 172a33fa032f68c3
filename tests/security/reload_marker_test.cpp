// SPDX-License-Identifier: MIT
#include "platform/runtime_failure.h"
#include "security/reload_marker.h"
#include "security/security_list.h"
#include "support/host_faults.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using Names = std::vector<std::string>;

namespace {

// The failure test compares the whole file with these bytes, line end included, so a list that was
// left alone must match them exactly.
const std::string oldList = "1:2/3.0 OLD\r\n";

// A Plain list in a mailer directory and the settings of a run using it.
struct ListDir {
    // The directory has to stay the first member: members are initialised in the order they are
    // declared, and the two paths below are built from it.
    kwtest::ScratchDir dir;
    std::string listPath = dir / "passwords.lst";
    std::string marker = dir / ".keywarden-reload-due";
    kw::Settings settings;
    kw::SecurityTable table;
    kw::Report report;

    // The table gets its entry by hand and not by loading the file, so the address and password in
    // the last step must agree with oldList.
    explicit ListDir(const std::string& afterChange) {
        report.console.quiet = true;
        kwtest::writeFile(listPath, oldList);
        settings.securityListPath = listPath;
        settings.securityListLayout = kw::SecurityListLayout::Plain;
        settings.afterChange = afterChange;
        kw::appendSecurityEntry(table, "1:2/3.0", "OLD");
    }
    void change() { kw::changeSecurityPassword(settings, table, "1:2/3.0", "NEW"); }
};

// The index of the first recorded call of operation on a path holding part.
std::size_t callIndex(const std::string& operation, const std::string& part) {
    const auto& calls = kwtest::hostCalls();
    for (std::size_t k = 0; k < calls.size(); ++k)
        if (calls[k].operation == operation && calls[k].path.find(part) != std::string::npos)
            return k;
    // With no match the result is the number of calls, one past the last index, which compares as
    // later than any recorded call.
    return calls.size();
}

} // namespace

TEST(ReloadMarker, IsOnDiskBeforeTheListIsReplaced) {
    ListDir list("kill -HUP 1");
    // The record belongs to the whole process, so it is emptied here to leave nothing but the
    // calls of this one change.
    kwtest::clearHostCalls();
    list.change();
    const std::size_t created = callIndex("create", ".keywarden-reload-due");
    // The directory's path is part of the path of each file in it, so an fsync of the directory or
    // of a file inside it counts here.
    const std::size_t synced = callIndex("fsync", list.dir.path);
    // The new list takes the list's name by a swap of the two names.
    const std::size_t renamed = callIndex("renameat2", "-> " + list.listPath);
    // One check against the number of calls is enough for three indexes: created < synced <
    // renamed < size shows that all three calls were found.
    ASSERT_LT(renamed, kwtest::hostCalls().size());
    EXPECT_LT(created, synced);
    EXPECT_LT(synced, renamed);
    EXPECT_TRUE(kwtest::exists(list.marker));
    EXPECT_TRUE(kw::reloadIsDue(list.settings));
}

TEST(ReloadMarker, IsMadeOncePerChangeSequenceAndNeverWithoutACommand) {
    ListDir withCommand("true");
    withCommand.change();
    // The first change made the marker. Emptying the record now means that a create found below
    // could only come from the second change.
    kwtest::clearHostCalls();
    kw::changeSecurityPassword(withCommand.settings, withCommand.table, "1:2/3.0", "NEWER");
    // An index equal to the number of calls means that no such create was recorded.
    EXPECT_EQ(callIndex("create", ".keywarden-reload-due"), kwtest::hostCalls().size());

    ListDir without("");
    without.change();
    // Comparing the whole directory also shows that the change left no temporary file behind.
    EXPECT_EQ(kwtest::fileNames(without.dir.path), Names{"passwords.lst"});
    EXPECT_FALSE(kw::reloadIsDue(without.settings));
    // A marker left from when a command was set is not acted on.
    kwtest::writeFile(without.marker, "");
    EXPECT_FALSE(kw::reloadIsDue(without.settings));
}

TEST(ReloadMarker, SitsBesideTheTargetOfALinkedList) {
    ListDir list("true");
    kwtest::ScratchDir robot;
    const std::string link = robot / "passwords.lst";
    std::filesystem::create_symlink(list.listPath, link);
    // From here on the settings name the link, while list.listPath and list.marker still name the
    // places in the target's directory.
    list.settings.securityListPath = link;
    list.change();
    EXPECT_TRUE(kwtest::exists(list.marker));
    // The link is still alone in its directory: neither the marker nor a temporary file was put
    // beside it.
    EXPECT_EQ(kwtest::fileNames(robot.path), Names{"passwords.lst"});
    EXPECT_EQ(kw::reloadMarkerPath(link), list.marker);
    kw::clearReloadDue(list.settings, list.report);
    EXPECT_FALSE(kwtest::exists(list.marker));
    EXPECT_FALSE(kw::reloadIsDue(list.settings));
}

TEST(ReloadMarker, AMarkerThatCannotBeMadeLeavesTheListAlone) {
    struct Case {
        const char* operation;
        std::string part;
    };
    // An empty part is found in any path, so the second case fails the first fsync of the change,
    // whatever file it is on.
    const Case cases[] = {{"create", ".keywarden-reload-due"}, {"fsync", ""}};
    for (const Case& c : cases) {
        ListDir list("true");
        // With 0 calls to skip, the first matching call fails, and the fault is used up by it.
        kwtest::injectFault(c.operation, c.part, 0, EIO);
        EXPECT_THROW(list.change(), kw::RuntimeFailure) << c.operation;
        // A fault that was not used up would otherwise carry over into the next case.
        kwtest::clearFaults();
        EXPECT_EQ(kwtest::readFile(list.listPath), oldList) << c.operation;
        // The table must keep the old password too, or the run would go on with one that the list
        // does not hold.
        EXPECT_EQ(list.table.entries[0].password, "OLD");
    }
}

TEST(ReloadMarker, AnEntryOfAnyKindIsDueAndGoesAsItsKindAllows) {
    struct Case {
        std::string kind;
        bool removable;
    };
    const Case cases[] = {
        {"dangling link", true},
        {"FIFO", true},
        {"empty directory", true},
        {"directory with a file", false},
    };
    for (const Case& c : cases) {
        ListDir list("true");
        if (c.kind == "dangling link") {
            // The link's target does not exist, so a check that followed the link would report
            // that there is no marker.
            ASSERT_EQ(::symlink("nowhere", list.marker.c_str()), 0);
        } else if (c.kind == "FIFO") {
            // A plain open of a FIFO for reading waits for a writer, so code that opened the
            // marker to look at it would hang here.
            ASSERT_EQ(::mkfifo(list.marker.c_str(), 0600), 0);
        } else {
            kwtest::makeDirectory(list.marker);
            // The file inside is what makes the difference between the two directory cases: a
            // directory that is not empty cannot be removed by rmdir.
            if (c.kind == "directory with a file")
                kwtest::writeFile(list.marker + "/kept", "");
        }
        EXPECT_TRUE(kw::reloadIsDue(list.settings)) << c.kind;
        // A change finds the reload marked and makes no marker of its own.
        list.change();
        kw::clearReloadDue(list.settings, list.report);
        struct stat info {};
        // Here lstat looks at the entry itself, so a dangling link that was still there would
        // count as present. The entry must be gone exactly when its kind is removable.
        EXPECT_EQ(::lstat(list.marker.c_str(), &info) == 0, !c.removable) << c.kind;
        // The entry that stays is reported once, and the kinds that could be removed are not
        // reported.
        EXPECT_EQ(list.report.leftAlone.size(), c.removable ? 0u : 1u) << c.kind;
    }
}
