// SPDX-License-Identifier: MIT
#include "list_texts.h"
#include "platform/runtime_failure.h"
#include "security/list_layouts.h"
#include "security/security_list.h"
#include "support/host_faults.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using kwtest::crlf;
using kwtest::EntryList;
using kwtest::lf;
using Names = std::vector<std::string>;

namespace {

// A list file in a scratch directory, and the table a run loaded from it.
struct RunWithList {
    kwtest::ScratchDir dir;
    kw::Settings settings;
    kw::SecurityTable table;

    // Writes the bytes, reads them back and loads them with the loader of the given layout, so the
    // table starts out as a run would have it after loading this file.
    RunWithList(kw::SecurityListLayout layout, const std::string& listBytes) {
        settings.securityListPath = dir / "passwords.lst";
        settings.securityListLayout = layout;
        kwtest::writeFile(settings.securityListPath.str(), listBytes);
        const std::string bytes = kwtest::readFile(settings.securityListPath.str());
        if (layout == kw::SecurityListLayout::Plain)
            kw::loadPlainEntries(bytes, table);
        else
            kw::loadBlockEntries(bytes, table);
    }

    std::string list() const { return kwtest::readFile(settings.securityListPath.str()); }
    std::string passwordFound(const std::string& address) const {
        // The text "(none)" keeps an address without an entry apart from an entry whose password
        // is empty, which gives an empty string.
        const std::optional<std::size_t> index = kw::findSecurityEntry(table, address);
        return index ? table.entries[*index].password.str() : std::string("(none)");
    }
    // What the next run loads from the list as it is now.
    EntryList nextRunEntries() const {
        // Loading goes into a table of its own, so that a test can compare what is on disk with
        // the run's table, which stays as it is.
        kw::SecurityTable next;
        if (settings.securityListLayout == kw::SecurityListLayout::Plain)
            kw::loadPlainEntries(list(), next);
        else
            kw::loadBlockEntries(list(), next);
        return kwtest::entriesOf(next);
    }
};

// The address has 7 characters, and 7 + 14 = 21, so the password starts at the 22nd character of
// the line.
const std::string plainNew = std::string(14, ' '); // pads "1:2/3.0" to 21 characters

} // namespace

// In the Plain layout the file and the table differ after a change, in order and in letter case.
// The test pins down both and then what a fresh load makes of the file.
TEST(SecurityUpdate, PlainChangeRewritesTheListAndTheRunFindsTheNewPassword) {
    RunWithList run(kw::SecurityListLayout::Plain, crlf({"1:2/3.0 start", "1:2/4.0 other"}));
    kw::changeSecurityPassword(run.settings, run.table, "1:2/3.0", "newPass");

    // The old line is taken out and the new one goes to the end with its password in upper case.
    // The line of the other node keeps its lower case on disk, although the loader gives OTHER.
    EXPECT_EQ(run.list(), crlf({"1:2/4.0 other", "1:2/3.0" + plainNew + "NEWPASS"}));
    // The table entry is changed in place and keeps the password in the letter case it was given,
    // so the order here is still that of the first load.
    EXPECT_EQ(kwtest::entriesOf(run.table),
              (EntryList{{"1:2/3.0", "newPass"}, {"1:2/4.0", "OTHER"}}));
    EXPECT_EQ(run.passwordFound("1:2/3.0"), "newPass");
    // The list is the only file left: the rewrite cleans up its temporary file, and without a
    // command no reload marker appears.
    EXPECT_EQ(kwtest::fileNames(run.dir.path), Names{"passwords.lst"});
    EXPECT_EQ(run.nextRunEntries(), (EntryList{{"1:2/4.0", "OTHER"}, {"1:2/3.0", "NEWPASS"}}));
}

// Unlike the Plain layout, the Block layout changes the password line where it stands, so the
// comment and the section lines around it must come out unchanged.
TEST(SecurityUpdate, BlockChangeRewritesTheListAndTheRunFindsTheNewPassword) {
    RunWithList run(kw::SecurityListLayout::Block,
                    crlf({"; mailer", "Define Security", " Password 1:2/3.0 start", "End"}));
    kw::changeSecurityPassword(run.settings, run.table, "1:2/3.0", "newPass");

    EXPECT_EQ(run.list(),
              crlf({"; mailer", "Define Security", " Password 1:2/3.0 NEWPASS", "End"}));
    EXPECT_EQ(run.passwordFound("1:2/3.0"), "newPass");
    EXPECT_EQ(kwtest::fileNames(run.dir.path), Names{"passwords.lst"});
    // The next run gets the upper-case form, while the current run still finds the password as it
    // was given.
    EXPECT_EQ(run.nextRunEntries(), (EntryList{{"1:2/3.0", "NEWPASS"}}));
}

TEST(SecurityUpdate, TwoChangesOfOneNodeInARunLeaveTheSecondPasswordInTheList) {
    for (const kw::SecurityListLayout layout :
         {kw::SecurityListLayout::Plain, kw::SecurityListLayout::Block}) {
        RunWithList run(layout, layout == kw::SecurityListLayout::Plain
                                    ? crlf({"1:2/3.0 start"})
                                    : crlf({"Define Security", "Password 1:2/3.0 start", "End"}));
        kw::changeSecurityPassword(run.settings, run.table, "1:2/3.0", "first");
        // The second change works on the file that the first one wrote and must replace that line,
        // not add to it.
        kw::changeSecurityPassword(run.settings, run.table, "1:2/3.0", "second");
        EXPECT_EQ(run.passwordFound("1:2/3.0"), "second");
        // A change of a listed address reuses its entry, so the table does not grow.
        EXPECT_EQ(run.table.entries.size(), 1u);
        EXPECT_EQ(run.nextRunEntries(), (EntryList{{"1:2/3.0", "SECOND"}}));
    }
}

// Three starting lists are covered: a Plain line without a line end, a Block section that is
// already there, and a Block list with no section at all.
TEST(SecurityUpdate, NewNodeIsFoundByLaterRequestsOfTheRunWithThePasswordItAskedFor) {
    struct Case {
        kw::SecurityListLayout layout;
        std::string before;
        std::string after;
    };
    // In the first case the last line has to get a line end before the new one follows. In the
    // second the new line goes in before the closing line, which is written back as "End" though
    // it was "end". In the third a whole section is added after the comment.
    const Case cases[] = {
        {kw::SecurityListLayout::Plain, "1:2/4.0 other",
         lf({"1:2/4.0 other", "1:2/3.0" + plainNew + "ASKED"})},
        {kw::SecurityListLayout::Block, crlf({"Define Security", "Password 1:2/4.0 other", "end"}),
         crlf({"Define Security", "Password 1:2/4.0 other", " Password 1:2/3.0 ASKED", "End"})},
        {kw::SecurityListLayout::Block, crlf({"; no section yet"}),
         crlf({"; no section yet", "Define Security", " Password 1:2/3.0 ASKED", "End"})},
    };
    for (const Case& c : cases) {
        RunWithList run(c.layout, c.before);
        // The address must be unknown at the start, or the checks after the call would prove
        // nothing.
        EXPECT_EQ(run.passwordFound("1:2/3.0"), "(none)");
        kw::addSecurityNode(run.settings, run.table, "1:2/3.0", "Asked");
        // The table answers with "Asked" while the file gets "ASKED", so later requests of the run
        // compare with what the node sent.
        EXPECT_EQ(run.passwordFound("1:2/3.0"), "Asked");
        EXPECT_EQ(run.list(), c.after);
        EXPECT_EQ(kwtest::fileNames(run.dir.path), Names{"passwords.lst"});
        // In each of the three cases the new entry is the last one in the file, so looking at the
        // end of the loaded list is enough.
        EXPECT_EQ(run.nextRunEntries().back(),
                  (std::pair<std::string, std::string>{"1:2/3.0", "ASKED"}));
    }
}

TEST(SecurityUpdate, TableKeepsThePasswordAsReceivedCutTo20TheFileKeepsItWhole) {
    RunWithList run(kw::SecurityListLayout::Plain, "");
    kw::addSecurityNode(run.settings, run.table, "1:2/3.0", "abcdefghijklmnopqrstuvwxyz");
    // Of the 26 letters the table keeps the first 20, which are a to t.
    EXPECT_EQ(run.passwordFound("1:2/3.0"), "abcdefghijklmnopqrst");
    // The file gets all 26 letters in upper case; the cut belongs to the table and not to the
    // rewrite.
    EXPECT_EQ(run.list(), lf({"1:2/3.0" + plainNew + "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}));
    // Loading cuts again, so the next run has the same 20 letters in upper case.
    EXPECT_EQ(run.nextRunEntries(), (EntryList{{"1:2/3.0", "ABCDEFGHIJKLMNOPQRST"}}));
}

TEST(SecurityUpdate, PasswordWithASpaceReadsBackWholeInPlainAndToTheSpaceInBlock) {
    RunWithList plain(kw::SecurityListLayout::Plain, crlf({"1:2/3.0 old"}));
    kw::changeSecurityPassword(plain.settings, plain.table, "1:2/3.0", "two words");
    // A Plain password runs on past the space, so both words come back.
    EXPECT_EQ(plain.nextRunEntries(), (EntryList{{"1:2/3.0", "TWO WORDS"}}));

    RunWithList block(kw::SecurityListLayout::Block,
                      crlf({"Define Security", "Password 1:2/3.0 old", "End"}));
    kw::changeSecurityPassword(block.settings, block.table, "1:2/3.0", "two words");
    // A Block password ends at the first space, so the second word is lost to the next run.
    EXPECT_EQ(block.nextRunEntries(), (EntryList{{"1:2/3.0", "TWO"}}));
    // With the space in front, nothing stands before it, and the next run loads an empty password.
    kw::changeSecurityPassword(block.settings, block.table, "1:2/3.0", " lead");
    EXPECT_EQ(block.nextRunEntries(), (EntryList{{"1:2/3.0", ""}}));
}

TEST(SecurityUpdate, ListPathThatIsASymbolicLinkStaysALink) {
    RunWithList run(kw::SecurityListLayout::Plain, crlf({"1:2/3.0 old"}));
    const std::string link = run.dir / "link.lst";
    // The target is a relative name, which is resolved from the directory of the link, here the
    // same one as the list's.
    ASSERT_EQ(::symlink("passwords.lst", link.c_str()), 0);
    kw::Settings viaLink = run.settings;
    viaLink.securityListPath = link;
    // Just the path in the settings goes through the link; the table is the one loaded from the
    // real file.
    kw::changeSecurityPassword(viaLink, run.table, "1:2/3.0", "new");
    struct stat info {};
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    // Renaming a new file over the link's own name would have left a regular file here, with the
    // old list still behind it.
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(run.list(), crlf({"1:2/3.0" + plainNew + "NEW"}));
    EXPECT_EQ(kwtest::fileNames(run.dir.path), (Names{"link.lst", "passwords.lst"}));
}

TEST(SecurityUpdate, FailedRewriteLeavesListAndTableAsTheyWere) {
    for (const kw::SecurityListLayout layout :
         {kw::SecurityListLayout::Plain, kw::SecurityListLayout::Block}) {
        const std::string before = layout == kw::SecurityListLayout::Plain
                                       ? crlf({"1:2/3.0 old"})
                                       : crlf({"Define Security", "Password 1:2/3.0 old", "End"});
        // Both ways of rewriting the list are tried, the change of a listed node and the adding of
        // a new one.
        for (const bool newNode : {false, true}) {
            RunWithList run(layout, before);
            // A copy of the entries is taken before the call, since the same table is compared
            // with it afterwards.
            const EntryList entriesBefore = kwtest::entriesOf(run.table);
            // The path part aims at the temporary file the new list is written to, so the disk is
            // full before the list itself has been touched.
            kwtest::injectFault("write", ".keywarden-list-", 0, ENOSPC);
            if (newNode)
                EXPECT_THROW(kw::addSecurityNode(run.settings, run.table, "1:2/9.0", "x"),
                             kw::RuntimeFailure);
            else
                EXPECT_THROW(kw::changeSecurityPassword(run.settings, run.table, "1:2/3.0", "x"),
                             kw::RuntimeFailure);
            kwtest::clearFaults();
            EXPECT_EQ(run.list(), before);
            // The table may change only once the file has been replaced; otherwise the run would
            // accept a password that the next run does not know.
            EXPECT_EQ(kwtest::entriesOf(run.table), entriesBefore);
            // The half-written temporary file must be removed when the rewrite fails.
            EXPECT_EQ(kwtest::fileNames(run.dir.path), Names{"passwords.lst"});
        }
    }
}

TEST(SecurityUpdate, MissingListEndsTheRunWithError2) {
    RunWithList run(kw::SecurityListLayout::Plain, "");
    // The list vanishes after it was loaded, as if it had been deleted while the run was going on.
    ASSERT_EQ(::unlink(run.settings.securityListPath.str().c_str()), 0);
    // The exception is caught by hand because its number is checked as well as its type.
    try {
        kw::addSecurityNode(run.settings, run.table, "1:2/3.0", "x");
        ADD_FAILURE() << "a missing list must end the run";
    } catch (const kw::RuntimeFailure& failure) {
        EXPECT_EQ(failure.number, kw::errorNumber::fileNotFound);
    }
    EXPECT_TRUE(run.table.entries.empty());
    // The failed call must not make a new list in place of the missing one.
    EXPECT_TRUE(kwtest::fileNames(run.dir.path).empty());
}
