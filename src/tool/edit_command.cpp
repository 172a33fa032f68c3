// SPDX-License-Identifier: MIT
#include "tool/edit_command.h"

#include "config/config_file.h"
#include "platform/child_process.h"
#include "platform/files.h"
#include "platform/host_checks.h"
#include "platform/paths.h"
#include "platform/run_lock.h"
#include "platform/signals.h"
#include "platform/stop_ends_process.h"
#include "platform/temporary_files.h"
#include "run/after_change.h"
#include "security/reload_marker.h"
#include "security/security_list.h"
#include "tool/findings.h"

#include <cstdlib>
#include <optional>

namespace kw {

namespace {

// What a stop (SIGHUP, SIGTERM, SIGINT outside the editor) says while the
// edit can still be left undone.
constexpr std::string_view discardedLine = "keywarden-tool: edit: discarded, the list is unchanged";

// The editor the operator chose: $VISUAL, else $EDITOR, else "vi".
std::string chosenEditor() {
    for (const char* variable : {"VISUAL", "EDITOR"})
        if (const char* value = std::getenv(variable); value != nullptr && *value != '\0')
            return value;
    return "vi";
}

// Runs editor, a shell command that may carry options, on path through
// /bin/sh (as "EDITOR PATH", the path passed as a separate argument, never
// parsed by the shell), on the tool's own terminal and in the caller's
// process group (so it stays in the terminal's foreground), and waits for
// it as long as it runs.
ShellCommandResult runEditor(const std::string& editor, const std::string& path) {
    return runShellCommand(editor + " \"$1\"", {"sh", path}, ChildOptions{});
}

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

// Asks on standard error until the answer is y or n; the end of the input,
// or input that cannot be read, is no.
bool askYes(ToolOutput& output, const std::string& question) {
    for (;;) {
        writeConsole(output.err, question);
        const auto line = readInputLine();
        if (!line)
            return false;
        if (*line == "y" || *line == "Y")
            return true;
        if (*line == "n" || *line == "N")
            return false;
    }
}

std::string editorEndText(const ShellCommandResult& end) {
    if (end.end == CommandEnd::Exited)
        return "ended with exit code " + std::to_string(end.number);
    return "was ended by signal " + std::to_string(end.number);
}

// Keeps the operator's copy for good: it leaves the temporary name, which a
// run deletes as the leftover of a killed edit, for the same name ending in
// ".kept" (when that is free). Returns the path the copy has now.
std::string keepForOperator(StagedFile& copy) {
    keepStagedFile(copy);
    std::string kept = copy.path();
    kept.replace(kept.size() - 4, 4, ".kept");
    try {
        if (renameNoReplace(copy.path(), kept))
            return kept;
    } catch (const RuntimeFailure&) {
    }
    return copy.path();
}

} // namespace

int editList(ToolOutput& output, const std::string& robotDir) {
    // Until the list is replaced, a stop leaves everything as it was.
    std::optional<StopEndsProcess> stop(std::in_place, discardedLine, toolExit::failed);
    // From the replacement on, a stop waits until the edit is done.
    std::optional<StopSignalsHeld> held;
    const std::string programDir = robotProgramDirectory(robotDir);
    Settings settings;
    RobotAkaTable robotAkas;
    const ConfigFile config = readConfigFile(programDir, settings, robotAkas);
    const std::string listPath = settings.securityListPath.str();
    if (listPath.empty()) {
        complain(output, "edit: " + config.path + " names no list (PASSWORD)");
        return toolExit::failed;
    }

    // The locks a run takes: no run works meanwhile, one started ends with 75.
    RunLocks locks;
    if (!lockRunDirectories(programDir, settings.netmailDir.str(), listPath, locks,
                            std::chrono::seconds(settings.lockWaitSeconds))) {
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
    // Removed when the command ends, unless it is kept for the operator, and
    // by a stop from its creation on.
    const std::string copyDirectory = directoryOf(resolvedPath(listPath));
    StagedFile copy = [&] {
        const StopSignalsHeld creating;
        StagedFile created = createStagedTemporary(copyDirectory, editCopyStem, 0600);
        removeOnStop(*stop, created.path());
        return created;
    }();
    writeStagedFile(copy, original);

    const std::string editor = chosenEditor();
    std::string edited;
    for (;;) {
        ShellCommandResult end;
        try {
            end = runEditor(editor, copy.path());
        } catch (const RuntimeFailure& failure) {
            // The editor may have saved the copy before it was lost from sight.
            complain(output, "edit: " + failureText(failure) +
                                 "; the list is unchanged, your edited copy is " +
                                 keepForOperator(copy));
            return toolExit::failed;
        }
        if (end.end == CommandEnd::NotStarted) {
            complain(output, "edit: cannot start the editor through /bin/sh: " +
                                 systemErrorText(end.number) + "; the list is unchanged");
            return toolExit::failed;
        }
        if (end.end != CommandEnd::Exited || end.number != 0) {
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

    // The edit is no longer left undone: a stop takes effect when it is over.
    held.emplace();
    stop.reset();
    // From here on a failure keeps the operator's copy. Another program may
    // have written the list meanwhile, up to the very replacement: its change
    // is kept too.
    try {
        FileIdentity current;
        bool replaced = readWholeFile(listPath, current) == original;
        if (replaced) {
            markReloadDue(settings);
            replaced = replaceSecurityListIfUnchanged(listPath, edited, current);
        }
        if (!replaced) {
            complain(output, "edit: " + listPath +
                                 " was changed by another program during the edit and is left "
                                 "as it is now; your edited copy is " +
                                 keepForOperator(copy));
            return toolExit::failed;
        }
    } catch (const RuntimeFailure& failure) {
        complain(output, "edit: " + failureText(failure) +
                             "; the list is unchanged, your edited copy is " +
                             keepForOperator(copy));
        return toolExit::failed;
    }
    say(output, "The list " + listPath + " is replaced.");
    return afterListReplaced(output, settings);
}

} // namespace kw
