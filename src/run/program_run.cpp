// SPDX-License-Identifier: MIT
#include "run/program_run.h"

#include "config/config_file.h"
#include "msgstore/answer_recovery.h"
#include "msgstore/answer_staging.h"
#include "msgstore/current_message.h"
#include "msgstore/stored_message_reader.h"
#include "platform/clock.h"
#include "platform/directory.h"
#include "platform/paths.h"
#include "platform/run_lock.h"
#include "platform/runtime_failure.h"
#include "platform/signals.h"
#include "replies/answer.h"
#include "replies/outcomes.h"
#include "replies/request_decision.h"
#include "report/report.h"
#include "run/after_change.h"
#include "security/reload_marker.h"
#include "security/security_list.h"
#include "security/security_table.h"
#include "text/text_helpers.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kw {

namespace {

void writeBanner(Report& report) {
    consoleLine(report, std::string(5, ' ') + repeated(lineDrawing, 36));
    consoleLine(report, "     " + bannerTitle());
    consoleLine(report, "       Password robot for FidoNet nodes");
    consoleLine(report, "");
    consoleLine(report, "# Hello World ;-)");
}

// A file too short to hold a header is left alone, and said so.
void reportNotAMessage(Report& report, std::string_view name, std::size_t size) {
    std::string text = withStepMarker("Not a message: ");
    text += shownName(name);
    text += " (" + std::to_string(size) + " bytes)";
    reportEvent(report, text);
}

// What the tally knows of a listed sender's request: the time, read only
// when the tally has a line of the sender or the request is a bad password,
// and the count that locks it out.
struct TallyLook {
    std::int64_t now = 0;
    std::optional<std::int32_t> lockingCount;
};

TallyLook lookUpTally(const RunRecords& records, RequestOutcome outcome, bool listed,
                      const std::string& requestDigest) {
    TallyLook look;
    const ShortText& sender = records.request.senderAddress;
    if (!records.tally.kept || !listed || outcome == RequestOutcome::Help ||
        (outcome != RequestOutcome::BadPassword && !findTallyLine(records.tally, sender)))
        return look;
    look.now = unixSecondsNow();
    look.lockingCount = lockingCount(records.tally, sender, requestDigest, look.now);
    return look;
}

// The digest that names the current request's answer: of the bytes the scan
// read, when they are all still in its buffer, else of the file read again.
std::string currentRequestDigest(const RunRecords& records,
                                 std::optional<std::string_view> wholeFile) {
    if (wholeFile)
        return storedMessageDigest(*wholeFile);
    return storedMessageDigest(
        pathInDirectory(records.configuration.settings.netmailDir.view(), records.currentFileName));
}

// The kept answer of an interrupted run for the current request, taken out
// of the records; none when there is none.
std::optional<StagedAnswer> takeKeptAnswer(RunRecords& records) {
    const auto found = records.keptAnswers.find(records.currentFileName);
    if (found == records.keptAnswers.end())
        return std::nullopt;
    StagedAnswer kept =
        leftStagedAnswer(found->second, records.configuration.settings.netmailDir.str());
    records.keptAnswers.erase(found);
    return kept;
}

// Decides whether the current message is a request and carries out its one
// outcome. Messages to other addresses, and messages from the robot's own
// addresses, are left alone without any output. wholeFile: the message's
// bytes as the scan read them, when they are all at hand.
void handleMessage(RunRecords& records, std::optional<std::string_view> wholeFile) {
    Request& request = records.request;
    const std::optional<RequestDecision> decision =
        decideRequest(destinationAddressText(records.currentMessage), request,
                      records.securityTable, records.configuration);
    // The first outcome of an interrupted run stands when this one finds its
    // work done; any other judgement answers anew.
    std::optional<StagedAnswer> kept = takeKeptAnswer(records);
    if (kept && (!decision || (decision->outcome != RequestOutcome::CarriedOutChange &&
                               decision->outcome != RequestOutcome::AddedNode))) {
        deleteFile(kept->file.path());
        kept.reset();
    }
    if (!decision)
        return;
    const std::string requestDigest = currentRequestDigest(records, wholeFile);
    RequestHandling handling{records.report,          records.configuration, request,
                             records.currentFileName, requestDigest,         records.currentMessage,
                             records.numbering,       records.serials,       records.held};
    if (decision->outcome != RequestOutcome::Help)
        reportEventConsoleFirst(records.report,
                                "$ Found Message from " + shownAddress(request.senderAddress));
    const TallyLook tallied =
        lookUpTally(records, decision->outcome, decision->senderListed, requestDigest);
    if (tallied.lockingCount) {
        // Not answered: neither is an answer an interrupted run staged.
        if (kept)
            deleteFile(kept->file.path());
        handleLockedSender(handling, *tallied.lockingCount);
        return;
    }
    switch (decision->outcome) {
    case RequestOutcome::Help:
        handleHelpRequest(handling);
        return;
    case RequestOutcome::PasswordChange:
        handlePasswordChange(handling, records.securityTable, *decision, records.tally);
        records.reloadFailedSinceChange = false;
        return;
    case RequestOutcome::CarriedOutChange:
        handleCarriedOutChange(handling, *decision, kept, records.tally);
        return;
    case RequestOutcome::BadPassword:
        handleBadPassword(handling, records.tally, tallied.now);
        return;
    case RequestOutcome::NewNode:
        handleNewNode(handling, records.securityTable, *decision);
        records.reloadFailedSinceChange = false;
        return;
    case RequestOutcome::AddedNode:
        handleAddedNode(handling, kept);
        return;
    case RequestOutcome::UnlistedAddress:
        handleUnlistedAddress(handling);
        return;
    }
}

// Tells the list's readers of the changes that are due, when AFTER_CHANGE
// is set: the command runs, and the held answers go out once it ended with
// 0. After a failure they stay staged for a later command of this run (after
// a further change) or for the next run. Neither a failed nor a successful
// command is run again before the list changed again.
void tellReaders(RunRecords& records) {
    if (records.reloadFailedSinceChange)
        return;
    if (!records.held.readersTold) {
        if (!runAfterChangeIfDue(records.configuration.settings, records.report)) {
            records.afterChangeFailed = true;
            records.reloadFailedSinceChange = true;
            return;
        }
        records.held.readersTold = true;
    }
    publishHeldAnswers(records.report, records.held, records.numbering);
}

// The directory is listed once; the same listing gives the numbering of the
// answers its starting point.
void readNetmail(RunRecords& records) {
    const Settings& settings = records.configuration.settings;
    const std::string netmailDir = settings.netmailDir.str();
    // Never the root directory nor the current one in place of a NETMAIL
    // that is not given.
    if (netmailDir.empty())
        failWithNumber(errorNumber::pathNotFound, "list", "(empty NETMAIL path)");
    readTally(records.configuration.settings, records.tally);
    const MessageListing listing = listMessageFiles(netmailDir);
    startNumbering(records.numbering, listing);
    // What the pass reads before anything else goes here, ahead of the
    // reload: a reload that an interrupted or failed run left due comes
    // before what that run left is settled, so that its answers go out only
    // once the list's readers know of the change.
    if (reloadIsDue(settings))
        tellReaders(records);
    // What an interrupted run left: answers of deleted requests go out now,
    // or wait for a later command when the reload is still due.
    std::vector<std::string> leftAlone;
    LeftAnswers left = settleStagedAnswers(netmailDir, listing, records.numbering, leftAlone,
                                           !reloadIsDue(settings) || records.held.readersTold);
    for (const ShortText& name : left.published)
        reportEvent(records.report,
                    "+ Created answer message(" + name.str() + ") left by an interrupted run");
    for (const std::string& entry : leftAlone)
        reportLeftAlone(records.report, entry);
    for (const std::string& path : left.heldBack)
        records.held.answers.push_back(HeldAnswer{leftStagedAnswer(path, netmailDir), ""});
    records.keptAnswers = std::move(left.kept);
    std::string path;
    // One buffer for every message, so that a request's bytes are still in
    // it when its answer is named.
    std::vector<char> buffer(storedMessageBufferSize);
    std::size_t position = 0;
    std::string_view name;
    while (nextListedName(listing, position, name)) {
        records.currentFileName.assign(name);
        Request& request = records.request;
        path.assign(netmailDir).append(name);
        const StoredMessageRead read =
            readStoredMessage(path, records.currentMessage, buffer.data(), buffer.size());
        if (read.gone)
            continue; // exported by the tosser since the listing: not ours to report
        if (!read.isMessage) {
            reportNotAMessage(records.report, name, read.shortFileSize);
            continue;
        }
        request.senderAddress = senderAddressText(records.currentMessage);
        request.senderName = fromUserNameText(records.currentMessage);
        request.requestSubject = subjectText(records.currentMessage);
        handleMessage(records, read.wholeFile);
    }
}

int endRun(Report& report, int exitCode) {
    consoleLine(report, "= Done, good bye.");
    logLine(report, "= End.");
    closeLog(report);
    return exitCode;
}

} // namespace

int runRobot(RunRecords& records) {
    Report& report = records.report;
    Configuration& configuration = records.configuration;
    ignoreBrokenPipe();
    writeBanner(report);
    readConfig(report, configuration);
    // One run at a time over the program, netmail and list directories: a
    // second run would rewrite the same list and answer the same requests.
    // Locks another run (or the tosser) holds are waited for, LOCK_WAIT.
    // Once the locks are held, temporary files that killed runs left behind
    // are nobody's; they are settled once the log is open, so that a failure
    // to remove them is logged.
    const Settings& settings = configuration.settings;
    const std::string directory = withoutTrailingSeparators(configuration.programDirectory);
    if (!lockRunDirectories(configuration.programDirectory, settings.netmailDir.str(),
                            settings.securityListPath.str(), records.runLocks,
                            std::chrono::seconds(settings.lockWaitSeconds))) {
        consoleLine(report, "Another run of this robot is working (" + shownName(directory) +
                                "); try again later.");
        return anotherRunExitCode;
    }
    openLog(report, settings.logPath, settings.logInUtf8);
    removeStaleListTemporaries(configuration.settings.securityListPath.str(), report);
    loadSecurityList(report, configuration.settings, records.securityTable);

    const std::string readingNetmail = stepText("Reading Netmail:");
    logLine(report, readingNetmail);
    consoleLine(report, readingNetmail);
    records.serials = seedSerialGenerator(readClock(report.clock));
    readNetmail(records);
    tellReaders(records);
    return endRun(report, records.afterChangeFailed ? afterChangeFailedExitCode : 0);
}

} // namespace kw
