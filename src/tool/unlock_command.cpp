// SPDX-License-Identifier: MIT
#include "tool/unlock_command.h"

#include "config/config_file.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/run_lock.h"
#include "security/bad_password_tally.h"
#include "tool/address_text.h"

#include <algorithm>

namespace kw {

namespace {

// Takes one address, or all of them, out of the tally of bad passwords while no run of the robot
// is working. The configuration in the program's directory gives the list path, the list path
// gives the tally path, and the tally is read, changed in memory and written back whole. The locks
// come before the read, and messages about removals come after the write.
std::string removedText(const TallyLine& line) {
    return line.address + " (" + std::to_string(line.count) + " bad password" +
           (line.count == 1 ? "" : "s") + ")";
}

} // namespace

int unlockCommand(ToolOutput& output, const std::string& robotDir, const std::string& address,
                  bool all) {
    const std::string programDir = programDirectory(
        ownProgramPath((withoutTrailingSeparators(robotDir) + "/keywarden").c_str()));
    Settings settings;
    RobotAkaTable robotAkas;
    applyConfigText(readWholeRegularFile(programDir + "keyswap.cfg"), settings, robotAkas);
    const std::string& listPath = settings.securityListPath.str();
    if (listPath.empty()) {
        complain(output, "unlock: " + programDir + "keyswap.cfg names no list (PASSWORD)");
        return toolExit::failed;
    }
    // Declared at function level so that the object outlives the read, the change and the write
    // below.
    RunLocks locks;
    // Waited for as a run waits for them (LOCK_WAIT).
    if (!lockRunDirectories(programDir, settings.netmailDir.str(), listPath, locks,
                            std::chrono::seconds(settings.lockWaitSeconds))) {
        complain(output, "unlock: a run of the robot in " + programDir +
                             " is working; try again when it has ended");
        return anotherRunExitCode;
    }
    BadPasswordTally tally;
    tally.kept = true;
    tally.path = tallyPath(listPath);
    // Read only now that the locks are held, so that a run cannot change the tally between this
    // read and the write. A missing file counts as an empty tally.
    tally.lines = parseTally(readRegularFileIfExists(tally.path).value_or("")).lines;

    if (all) {
        if (tally.lines.empty()) {
            say(output, "The tally " + tally.path + " holds no address; nothing to remove.");
            return toolExit::ok;
        }
        // Copied before the clear, because the messages after the write still need each address
        // and count.
        const std::vector<TallyLine> removed = tally.lines;
        tally.lines.clear();
        writeTally(tally);
        for (const TallyLine& line : removed)
            say(output, "Removed " + removedText(line) + " from the tally " + tally.path + ".");
        return toolExit::ok;
    }
    // Text that has no canonical form is looked up as typed, cut to what a ShortText holds.
    const std::string wanted = canonicalAddress(address).value_or(ShortText(address)).str();
    const auto found = std::find_if(tally.lines.begin(), tally.lines.end(),
                                    [&](const TallyLine& line) { return line.address == wanted; });
    if (found == tally.lines.end()) {
        complain(output, "unlock: " + wanted + " is not in the tally " + tally.path +
                             "; nothing is changed (keywarden-tool status shows the tally)");
        return toolExit::failed;
    }
    // A copy, since erase invalidates the iterator and the message still needs the line.
    const TallyLine removed = *found;
    tally.lines.erase(found);
    writeTally(tally);
    say(output, "Removed " + removedText(removed) + " from the tally " + tally.path + ".");
    return toolExit::ok;
}

} // namespace kw
