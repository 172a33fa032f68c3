// SPDX-License-Identifier: MIT
// The build's version rule (cmake/changelog_versions.cmake): the project
// version must be the newest entry of CHANGELOG.md and the upstream part of
// the newest entry of debian/changelog, or configuring fails.

#include "support/command_run.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Runs the version check in a CMake process of its own, against changelogs written to a scratch
// directory. Each case holds the two changelog texts and the refusal expected for project version
// 1.8.0. The test writes the files and a small script that calls the check, runs it, and compares
// the exit code and, for a refusal, the error text after its line wrapping has been evened out.
struct ChangelogCase {
    const char* name;
    const char* changelog;       // CHANGELOG.md
    const char* debianChangelog; // debian/changelog; none when nullptr
    const char* refusal;         // "" when the versions agree
};

// GoogleTest finds this by the argument's type and prints the case name instead of the bytes of
// the struct.
void PrintTo(const ChangelogCase& c, std::ostream* out) {
    *out << c.name;
}

// The revision "-2" is not part of the upstream version, so this entry agrees with 1.8.0.
const char* const debian180 = "keywarden (1.8.0-2) unstable; urgency=medium\n\n  * Rebuilt.\n\n"
                              " -- A <a@example.org>  Thu, 24 Dec 2026 00:00:00 +0000\n";

// CMake wraps an error's text: blanks and line ends as one space.
std::string oneLine(const std::string& text) {
    // Runs of blanks and line ends shrink to one space and leading ones vanish: "is of\n  version"
    // becomes "is of version". Without this, a refusal broken across two lines would not be found.
    std::string line;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n';
        if (!blank)
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    }
    return line;
}

class ChangelogCheck : public testing::TestWithParam<ChangelogCase> {};

TEST_P(ChangelogCheck, RefusesChangelogsOfAnotherVersion) {
    kwtest::ScratchDir scratch;
    kwtest::writeFile(scratch / "CHANGELOG.md", GetParam().changelog);
    // With no text the file is not created at all, which differs from an empty file; the script
    // still gets its path.
    if (GetParam().debianChangelog != nullptr)
        kwtest::writeFile(scratch / "changelog", GetParam().debianChangelog);
    // The version is set by hand because a script run with -P has no project() call to set it.
    kwtest::writeFile(scratch / "check.cmake", "set(PROJECT_VERSION 1.8.0)\n"
                                               "include(" KEYWARDEN_CHANGELOG_SCRIPT ")\n"
                                               "keywarden_check_changelogs(" +
                                                   scratch / "CHANGELOG.md" + " " +
                                                   scratch / "changelog" + ")\n");
    const auto run = kwtest::runCommand({KEYWARDEN_CMAKE, "-P", scratch / "check.cmake"});
    const std::string refusal = GetParam().refusal;
    if (refusal.empty()) {
        EXPECT_EQ(run.exitCode, 0) << run.err;
    } else {
        // Both are needed: a script that fails for some other reason also exits with an error, but
        // without the expected text.
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(oneLine(run.err).find(refusal), std::string::npos) << run.err;
    }
}

// The agreeing cases cover a revision ("1.8.0-1") and an epoch ("1:1.8.0-1"), neither of which
// counts in the comparison. Names must be unique and made of letters and digits, because the
// function at the end turns them into test names.
INSTANTIATE_TEST_SUITE_P(
    Versions, ChangelogCheck,
    testing::Values(
        ChangelogCase{"Agree",
                      "# Changes\n\n## 1.8.0 (2026-12-24)\n\n- New.\n\n## 1.7.0 (2026-12-22)\n",
                      debian180, ""},
        ChangelogCase{"AgreeWithARevisionInChangelogMd", "# Changes\n\n## 1.8.0-1 (2026-12-24)\n",
                      debian180, ""},
        ChangelogCase{"AgreeWithAnEpoch", "## 1.8.0 (2026-12-24)\n",
                      "keywarden (1:1.8.0-1) unstable; urgency=medium\n", ""},
        ChangelogCase{"NoDebianChangelogAsInTheOrigTarball", "## 1.8.0 (2026-12-24)\n", nullptr,
                      ""},
        ChangelogCase{"ChangelogMdOlder", "## 1.7.0 (2026-12-22)\n", debian180,
                      "the newest entry is of version '1.7.0', the project is 1.8.0"},
        ChangelogCase{"DebianChangelogOlder", "## 1.8.0 (2026-12-24)\n",
                      "keywarden (1.7.0-3) unstable; urgency=medium\n",
                      "the newest entry is of upstream version '1.7.0', the project is 1.8.0"},
        ChangelogCase{"DebianChangelogNewer", "## 1.8.0 (2026-12-24)\n",
                      "keywarden (1.8.1-1) unstable; urgency=medium\n", "upstream version '1.8.1'"},
        ChangelogCase{"DebianChangelogWithoutRevision", "## 1.8.0 (2026-12-24)\n",
                      "keywarden (1.8.0) unstable; urgency=medium\n",
                      "the first line is no entry of the form"},
        ChangelogCase{"DebianChangelogOfAnotherPackage", "## 1.8.0 (2026-12-24)\n",
                      "binkd (1.8.0-1) unstable; urgency=medium\n",
                      "the first line is no entry of the form"}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
