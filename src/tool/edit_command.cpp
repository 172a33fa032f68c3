#include "tool/edit_command.h"

#include "config/config_file.h"
#include "platform/files.h"
#include "platform/host_calls.h"
#include "platform/paths.h"
#include "platform/run_lock.h"
#include "platform/temporary_files.h"
#include "run/after_change.h"
#include "security/list_update.h"
#include "security/reload_marker.h"
#include "tool/editor_run.h"
#include "tool/host_checks.h"
#include "tool/list_findings.h"

#include <cerrno>
#include <unistd.h>

namespace kw {

namespace {

// The operator's copy of the list lies beside it, readable by the owner only.
constexpr std::string_view editCopyStem = ".keywarden-edit-";

// What follows a change of the list that the operator made with edit, as it
// follows a run's change: the AFTER_CHANGE command (so that the mailer reads
// the new list), with its report lines on standard output. Returns the exit
// code the edit ends with: 1 when the command was due and failed (the
// change stands, the reload stays due for the next run).
int afterListReplaced(ToolOutput& output, const Settings& settings) {
    // No log is open: the command's report lines go to the console only.
    Report report{output.out, Log{}, Clock{}};
    try {
        return runAfterChangeIfDue(settings, report) ? toolExit::ok : toolExit::failed;
    } catch (const RuntimeFailure& failure) {
        complain(output, "edit: " + failureText(failure) + "; the list is replaced");
        return toolExit::failed;
    }
}

// Asks on standard error until the answer is y or n; the end of the input
// is no.
bool askYes(ToolOutput& output, const std::string& question) {
    for (;;) {
        writeConsole(output.err, question);
        std::string line;
        char c = 0;
        ssize_t got = 0;
        while ((got = host::read(STDIN_FILENO, &c, 1)) == 1 || (got < 0 && errno == EINTR)) {
            if (got < 0)
                continue;
            if (c == '\n')
                break;
            line += c;
        }
        if (got == 0 && line.empty())
            return false;
        if (line == "y" || line == "Y")
            return true;
        if (line == "n" || line == "N")
            return false;
    }
}

std::string editorEndText(const EditorEnd& end) {
    if (end.exited)
        return "ended with exit code " + std::to_string(end.exitCode);
    return "was ended by signal " + std::to_string(end.signal);
}

} // namespace

int editList(ToolOutput& output, const std::string& robotDir) {
    const std::string programDir =
        programDirectory(
            ownProgramPath((withoutTrailingSeparators(robotDir) + "/keywarden").c_str()))
            .str();
    Settings settings;
    RobotAkaTable robotAkas;
    applyConfigText(readWholeFile(programDir + "keyswap.cfg"), settings, robotAkas);
    const std::string listPath = settings.securityListPath.str();
    if (listPath.empty()) {
        complain(output, "edit: " + programDir + "keyswap.cfg names no list (PASSWORD)");
        return toolExit::failed;
    }

    // The locks a run takes: no run works meanwhile, one started ends with 75.
    RunLocks locks;
    if (!lockRunDirectories(programDir, settings.netmailDir.str(), listPath, locks)) {
        complain(output, "edit: a run of the robot in " + programDir +
                             " is working; try again when it has ended");
        return anotherRunExitCode;
    }
    // A new file would split the links: the other names would keep the old
    // passwords. Said before the operator edits anything.
    if (const unsigned long links = linkCount(listPath); links > 1) {
        complain(output, "edit: the list " + listPath + " has " + std::to_string(links) +
                             " hard links, and a replacement would split them; keep one name "
                             "(make the others symbolic links) and edit again");
        return toolExit::failed;
    }
    const std::string original = readWholeFile(listPath);
    // Removed when the command ends, unless it is kept for the operator.
    StagedFile copy =
        createStagedTemporary(directoryOf(resolvedPath(listPath)), editCopyStem, 0600);
    writeStagedFile(copy, original);

    const std::string editor = chosenEditor();
    std::string edited;
    for (;;) {
        const EditorEnd end = runEditor(editor, copy.path());
        if (!end.started) {
            complain(output, "edit: cannot start the editor through /bin/sh: " +
                                 systemErrorText(errno) + "; the list is unchanged");
            return toolExit::failed;
        }
        if (!end.exited || end.exitCode != 0) {
            complain(output, "edit: the editor '" + editor + "' " + editorEndText(end) +
                                 "; the list is unchanged");
            return toolExit::failed;
        }
        edited = readWholeFile(copy.path());
        if (edited == original) {
            say(output, "The list " + listPath + " is unchanged.");
            return toolExit::ok;
        }
        bool problems = false;
        for (const Finding& finding :
             listFindings(listPath, edited, settings.securityListLayout, robotAkas)) {
            say(output, (finding.problem ? "problem: " : "warning: ") + finding.text);
            problems = problems || finding.problem;
        }
        if (!problems)
            break;
        if (!askYes(output, "edit again? [y/n] ")) {
            say(output, "The list " + listPath + " is unchanged.");
            return toolExit::failed;
        }
    }

    // From here on a failure keeps the operator's copy. Another program may
    // have written the list meanwhile: its change is kept too.
    try {
        if (readWholeFile(listPath) != original) {
            keepStagedFile(copy);
            complain(output, "edit: " + listPath +
                                 " was changed by another program during the edit and is left "
                                 "as it is now; your edited copy is " +
                                 copy.path());
            return toolExit::failed;
        }
        markReloadDue(settings);
        replaceSecurityList(listPath, edited);
    } catch (const RuntimeFailure& failure) {
        keepStagedFile(copy);
        complain(output, "edit: " + failureText(failure) +
                             "; the list is unchanged, your edited copy is " + copy.path());
        return toolExit::failed;
    }
    say(output, "The list " + listPath + " is replaced.");
    return afterListReplaced(output, settings);
}

} // namespace kw
