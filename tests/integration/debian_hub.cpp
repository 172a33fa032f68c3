// SPDX-License-Identifier: MIT
#include "debian_hub.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

namespace kwit {

namespace {

// Shared by all hubs in this process and raised at each launch, so the output files are numbered
// binkd-1.out, binkd-2.out and so on, and a restart does not reuse the name of the run before it.
std::atomic<int> hubCounter{0};

std::string exampleText(const std::string& name) {
    return readText(std::string(KEYWARDEN_HUB_EXAMPLES) + "/" + name);
}

// Replaces the whole file. The inner block closes the stream before the mode is set, and chmod,
// unlike a mode given at creation, is not narrowed by the umask.
void writeFileWithMode(const std::string& path, const std::string& bytes, unsigned mode) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out)
            throw std::runtime_error("cannot write " + path);
    }
    if (::chmod(path.c_str(), mode) != 0)
        throw std::runtime_error("cannot chmod " + path);
}

// A missing file reads as empty, because the log and the pid file are polled while binkd may not
// have written them yet.
std::string readIfThere(const std::string& path) {
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored))
        return "";
    return readText(path);
}

// Lines of a binkd log written by process pid that hold text.
std::size_t linesOf(const std::string& log, const std::string& pid, const std::string& text) {
    std::size_t count = 0;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        // A last line without its newline, perhaps still being written, counts too.
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(start, end - start);
        // The brackets keep process 12 from matching the lines of process 123. A line that holds
        // text twice still counts once.
        if (line.find("[" + pid + "]") != std::string::npos && line.find(text) != std::string::npos)
            ++count;
        start = end + 1;
    }
    return count;
}

} // namespace

std::string DebianHub::moved(const std::string& text) const {
    std::string result = text;
    // Each search resumes behind the inserted path, since that path itself ends in the Debian one:
    // /var/spool/ftn/inb becomes <root>/var/spool/ftn/inb, and looking again from the same place
    // would find it forever.
    for (const auto& [debianPath, here] : std::vector<std::pair<std::string, std::string>>{
             {"/var/spool/ftn", spool},
             {"/var/log/binkd", root + "/var/log/binkd"},
             {"/run/ftn", root + "/run/ftn"}})
        for (std::size_t at = result.find(debianPath); at != std::string::npos;
             at = result.find(debianPath, at + here.size()))
            result.replace(at, debianPath.size(), here);
    return result;
}

std::string adaptedText(std::string text, const std::vector<TextEdit>& edits,
                        const std::string& what) {
    // Edits run in order, each on the result of the one before, so a later edit can also match
    // text that an earlier one put in.
    for (const auto& edit : edits) {
        std::size_t at = text.find(edit.from);
        if (at == std::string::npos)
            throw std::runtime_error(what + " no longer holds \"" + edit.from + "\"");
        // Going on after the replacement lets an edit keep its own search text, as one that turns
        // "robot=$?" into the same line plus an echo does.
        for (; at != std::string::npos; at = text.find(edit.from, at + edit.to.size()))
            text.replace(at, edit.from.size(), edit.to);
    }
    return text;
}

// Only builds paths; nothing exists on disk until install. Members are initialised in the order
// the class declares them, so root, spool and robotDir must stay declared before the paths made
// from them.
DebianHub::DebianHub(const std::string& parent)
    : root(parent + "/hub-root"), spool(root + "/var/spool/ftn"), netmail(spool + "/netmail"),
      inbound(spool + "/inb"), outbound(spool + "/outb"), robotDir(spool + "/keywarden"),
      listPath(robotDir + "/passwords.lst"), robotLog(root + "/var/log/binkd/keywarden.log"),
      binkdConfig(root + "/etc/binkd/binkd.cfg"), mailRun(spool + "/mail-run"),
      pidFile(root + "/run/ftn/binkd.pid"), crashmailLog(root + "/var/log/binkd/crashmail.log"),
      logPath_(root + "/var/log/binkd/binkd") {}

DebianHub::~DebianHub() {
    stopBinkd();
}

void DebianHub::install(const HubChanges& changes) {
    // What the binkd package makes, what systemd's RuntimeDirectory makes,
    // and the directories the guide asks for.
    for (const auto& directory : {spool + "/inb", spool + "/outb", root + "/var/log/binkd",
                                  root + "/etc/binkd", root + "/run/ftn", netmail, spool + "/tmp",
                                  spool + "/bad", spool + "/insecure", spool + "/partial"})
        std::filesystem::create_directories(directory);

    // The list above leaves out robotDir: init is given it, and the configuration and the list are
    // written there afterwards. Writing them after init also lets the examples win over files of
    // the same name.
    const auto init = runCommand({KEYWARDEN_TOOL_BINARY, "init", "--address", hubRobot.text(),
                                  "--netmail", netmail, robotDir},
                                 root, root + "/init.txt", peerTimeout);
    if (init.exitCode != 0)
        throw std::runtime_error("keywarden-tool init failed: " + init.output);

    // Paths are moved first, so an edit that touches a path must look for the scratch one, not the
    // Debian one.
    writeFileWithMode(robotDir + "/keyswap.cfg",
                      adaptedText(moved(exampleText("keyswap.cfg")), changes.config, "keyswap.cfg"),
                      0640);
    // A list given by the test replaces the example whole; neither path moving nor edits apply to
    // it.
    writeFileWithMode(listPath, changes.list.empty() ? exampleText("passwords.lst") : changes.list,
                      0600);
    writeFileWithMode(
        spool + "/crashmail.prefs",
        adaptedText(moved(exampleText("crashmail.prefs")), changes.prefs, "crashmail.prefs"), 0640);
    // Executable, because the routine is also started directly by its path.
    writeFileWithMode(
        mailRun, adaptedText(moved(exampleText("mail-run")), changes.mailRun, "mail-run"), 0755);
}

void DebianHub::startBinkd(const PeerPrograms& peers) {
    const std::string example = exampleText("binkd.cfg");
    // A port that was free a moment ago may be taken before binkd binds it, so each attempt picks
    // a new one and writes the configuration anew from the untouched example.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port = freeLoopbackPort();
        const std::vector<TextEdit> edits{{"iport binkp", "iport " + std::to_string(port)},
                                          {"listen *", "listen 127.0.0.1"}};
        writeFileWithMode(binkdConfig, adaptedText(moved(example), edits, "binkd.cfg"), 0644);
        if (launchBinkd(peers))
            return;
    }
    throw std::runtime_error("the hub's binkd did not start; its log:\n" + binkdLog());
}

bool DebianHub::launchBinkd(const PeerPrograms& peers) {
    std::error_code ignored;
    // A pid file left by an earlier run would satisfy the wait below before the new binkd has
    // written its own.
    std::filesystem::remove(pidFile, ignored);
    // The log may already hold earlier launches: with one such line there, only a second shows
    // that this launch is listening.
    const std::size_t before = occurrences(binkdLog(), "servmgr listen on");
    binkd_ = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{peers.binkd, binkdConfig, "-q", "-C"}, spool,
        root + "/binkd-" + std::to_string(++hubCounter) + ".out");
    // Also ends when the process does, so a failed start need not use up the ten seconds.
    const bool up = waitUntil(
        [&] {
            return (occurrences(binkdLog(), "servmgr listen on") > before &&
                    std::filesystem::exists(pidFile)) ||
                   !binkd_->running();
        },
        std::chrono::seconds(10));
    // The wait succeeds both for a ready binkd and for one that ended; only a running one counts
    // as started.
    if (up && binkd_->running())
        return true;
    binkd_->stop();
    return false;
}

bool DebianHub::restartBinkdIfEnded(const PeerPrograms& peers, std::string& logAtEnd) {
    // Never started or still running: logAtEnd is left as it was.
    if (!binkd_ || binkd_->running())
        return false;
    // Taken before the relaunch, so that it shows how the old process ended without lines of the
    // new one.
    logAtEnd = binkdLog();
    // The configuration is not rewritten, so the port stays the one the links poll. The result
    // tells that binkd had ended, even if none of the 20 tries brought it back.
    for (int attempt = 0; attempt < 20 && !launchBinkd(peers); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return true;
}

void DebianHub::stopBinkd() {
    if (binkd_)
        binkd_->stop();
}

std::string DebianHub::binkdLog() const {
    return readIfThere(logPath_);
}

bool DebianHub::binkdReloaded() const {
    std::string pid = readIfThere(pidFile);
    // The pid is compared inside brackets, so a trailing newline would keep it from matching any
    // log line.
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' '))
        pid.pop_back();
    if (pid.empty())
        return false;
    // Counting only this pid's lines leaves out earlier launches. After the start there is 1
    // listen and 0 reloads, which is settled; a reload under way gives 1 against 2, and its new
    // listen makes it 2 against 2.
    const std::string log = binkdLog();
    // Each reload, on a SIGHUP or because -C saw a file change, ends with the
    // server listening anew.
    return linesOf(log, pid, "listen on 127.0.0.1:") ==
           1 + linesOf(log, pid, "Reloading configuration");
}

bool DebianHub::waitReloaded() const {
    return waitUntil([&] { return binkdReloaded(); }, std::chrono::seconds(10));
}

std::vector<std::string> DebianHub::crashmailComplaints() const {
    std::vector<std::string> found;
    // If crashmail has not written a log yet, the stream fails to open and the loop finds no
    // complaints.
    std::ifstream in(crashmailLog);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] == '!')
            found.push_back("hub crashmail: " + line);
    for (const auto& name : filesIn(inbound))
        if (name.find(".bad") != std::string::npos)
            found.push_back("hub crashmail set aside a bad packet: " + name);
    for (const auto& name : messageFileNames(spool + "/bad"))
        found.push_back("hub crashmail's BAD area holds " + name);
    return found;
}

HubLink::HubLink(const std::string& parent, const std::string& label, FtnAddress address,
                 std::string packetPw)
    : node(parent, label, address), packetPassword(std::move(packetPw)),
      sysop("Sysop of " + label) {
    // Uses the member, as packetPw has been moved from by now. An empty password is written as an
    // empty pair of quotes.
    node.extraLines = {"NODE " + hubNode.text() + " \"\" \"" + packetPassword + "\"",
                       "ROUTE \"*:*/*.*\" \"" + hubNode.text() + "\" " + address.text(),
                       "MSG_HIGHWATER"};
    node.writePrefs();
}

void HubLink::writeRequests(const PeerPrograms& peers,
                            const std::vector<std::string>& subjects) const {
    // A directory of its own, so this run of crashmail tosses the link's new requests and not what
    // polls have brought in.
    const std::string outgoing = node.root + "/outgoing";
    std::filesystem::create_directories(outgoing);
    for (const auto& subject : subjects)
        writePacket(peers,
                    {sysop, node.aka, "Keywarden", hubRobot, subject, requestText, packetPassword,
                     std::nullopt},
                    outgoing, node.scratch);
    const auto routed = node.run(peers, {"TOSSDIR", outgoing, "NOSECURITY"});
    if (routed.exitCode != 0)
        throw std::runtime_error(node.label + "'s crashmail failed: " + routed.output);
    // A zero exit code does not show that anything was packed for the hub; without this check the
    // next poll could succeed and deliver nothing.
    if (!std::filesystem::exists(node.outbound + "/" + hubNode.outboundBase() + ".out"))
        throw std::runtime_error(node.label + "'s crashmail routed nothing to the hub");
}

PollResult HubLink::poll(const PeerPrograms& peers, const DebianHub& hub,
                         const std::string& password) const {
    // The port is read at each call and is 0 until startBinkd has chosen one.
    return pollLink(peers, node, hubNode, hub.port, password);
}

std::vector<StoredMessage> HubLink::collectAnswers(const PeerPrograms& peers) const {
    const auto toss = node.run(peers, {"TOSS"});
    if (toss.exitCode != 0)
        throw std::runtime_error(node.label + "'s crashmail failed: " + toss.output);
    std::vector<StoredMessage> found;
    // Every message is removed once read, whoever sent it, so a later call returns only what
    // arrived since; those not from the robot are dropped.
    for (const auto& name : messageFileNames(node.netmail)) {
        const auto message = readStoredMessage(node.netmail + "/" + name);
        if (message.originText() == hubRobot.text())
            found.push_back(message);
        std::filesystem::remove(node.netmail + "/" + name);
    }
    return found;
}

} // namespace kwit
