// SPDX-License-Identifier: MIT
#include "binkd_link.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kwit {

namespace {

// Runs real binkd processes for the tests: one that listens for a node and one that polls it and
// ends. Each start writes a configuration made of a shared part and a few lines for its role, runs
// binkd on it, and judges the outcome from the process and its log. The counter gives each start
// its own serial number, so configuration, log and output files of different starts in one test
// process do not mix.
std::atomic<int> configCounter{0};

// The settings both sides share: the node's own outbound, inbound and
// addresses (akas, or the node's own), short timeouts so that no session
// can hang the test.
std::string commonConfig(const CrashmailNode& node, const std::string& logPath,
                         const std::vector<FtnAddress>& akas = {}) {
    // Both directories are named in the configuration below and are made here first; one that
    // already exists is no error.
    std::filesystem::create_directories(node.root + "/binkd-partial");
    std::filesystem::create_directories(node.root + "/insecure");
    std::string text;
    text += "domain fidonet " + node.outbound + " " + std::to_string(node.aka.zone) + "\n";
    text += "address";
    // An empty list means the node's own address. The order of the list is kept on the line, so
    // the caller decides which address comes first.
    for (const FtnAddress& aka : akas.empty() ? std::vector<FtnAddress>{node.aka} : akas)
        text += " " + aka.node4d() + "@fidonet";
    text += "\n";
    text += "sysname \"Node " + node.label + "\"\n";
    text += "sysop \"" + node.label + " Sysop\"\n";
    text += "location \"Keywarden round trip\"\n";
    text += "nodeinfo 115200,TCP,BINKP\n";
    text += "log " + logPath + "\n";
    text += "loglevel 6\n";
    text += "timeout 10s\n";
    text += "connect-timeout 5s\n";
    text += "inbound " + node.inbound + "\n";
    text += "inbound-nonsecure " + node.root + "/insecure\n";
    text += "temp-inbound " + node.root + "/binkd-partial\n";
    return text;
}

void writeConfig(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // A file that could not be opened also ends up here, because writing to an unopened stream
    // sets its failure state.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// A log that binkd has not created yet reads as empty text, so callers can look for a line in it
// at any time.
std::string readIfThere(const std::string& path) {
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored))
        return "";
    return readText(path);
}

} // namespace

// The first character of a line decides. The last line is looked at even without a line end, since
// a log may be read while it is being written.
std::vector<std::string> binkdComplaints(const std::string& log) {
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        if (log[start] == '?' || log[start] == '!')
            found.push_back(log.substr(start, end - start));
        start = end + 1;
    }
    return found;
}

BinkdServer::BinkdServer(const PeerPrograms& peers, const CrashmailNode& node,
                         const std::string& passwordsFile) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        // A new number for each attempt, so the search below cannot find the "listen on" line of
        // an earlier attempt.
        const std::string serial = std::to_string(++configCounter);
        logPath_ = node.root + "/binkd-server-" + serial + ".log";
        // The port is only known to have been free a moment ago: another process can take it
        // before binkd binds it, hence the attempts.
        port_ = freeLoopbackPort();
        const std::string configPath = node.root + "/binkd-server-" + serial + ".cfg";
        writeConfig(configPath, commonConfig(node, logPath_) + "iport " + std::to_string(port_) +
                                    "\nlisten 127.0.0.1\npasswords " + passwordsFile + "\n");
        process_ = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{peers.binkd, "-s", configPath}, node.root,
            node.root + "/binkd-server-" + serial + ".out");
        const std::string listening = "listen on 127.0.0.1:" + std::to_string(port_);
        // The wait also ends when the process dies, so a failed start does not use up the ten
        // seconds.
        const bool up = waitUntil(
            [&] { return log().find(listening) != std::string::npos || !process_->running(); },
            std::chrono::seconds(10));
        // The wait succeeds for a dead process too, so whether it still runs has to be asked
        // again.
        if (up && process_->running())
            return;
        process_->stop(); // the port was taken meanwhile, or binkd did not start
    }
    throw std::runtime_error("binkd did not start listening; its last log:\n" + log());
}

BinkdServer::~BinkdServer() {
    stop();
}

void BinkdServer::stop() {
    // The pointer is still empty if no process was started. Calling this before the destructor
    // does is fine, as a second stop of the process returns at once.
    if (process_)
        process_->stop();
}

std::string BinkdServer::log() const {
    return readIfThere(logPath_);
}

bool BinkdServer::waitForLog(const std::string& text, std::size_t count) const {
    // The log grows over all sessions, so waiting for a later session needs a count that includes
    // the earlier matches.
    return waitUntil([&] { return occurrences(log(), text) >= count; }, std::chrono::seconds(10));
}

PollResult pollLink(const PeerPrograms& peers, const CrashmailNode& caller,
                    const FtnAddress& remote, int port, const std::string& password) {
    return pollLinkPresenting(peers, caller, {caller.aka}, remote, port, password);
}

PollResult pollLinkPresenting(const PeerPrograms& peers, const CrashmailNode& caller,
                              const std::vector<FtnAddress>& akas, const FtnAddress& remote,
                              int port, const std::string& password) {
    const std::string serial = std::to_string(++configCounter);
    const std::string logPath = caller.root + "/binkd-poll-" + serial + ".log";
    const std::string configPath = caller.root + "/binkd-poll-" + serial + ".cfg";
    // The node line ties the remote address to the loopback port and carries the session password
    // as its last field.
    writeConfig(configPath, commonConfig(caller, logPath, akas) + "bindaddr 127.0.0.1\nnode " +
                                remote.node4d() + "@fidonet 127.0.0.1:" + std::to_string(port) +
                                " " + password + "\n");
    PollResult result;
    result.run = runCommand({peers.binkd, "-p", "-P", remote.node4d(), configPath}, caller.root,
                            caller.root + "/binkd-poll-" + serial + ".out", peerTimeout);
    result.log = readIfThere(logPath);
    // The exit code alone is not enough: the log must also report a finished session with this
    // very remote as OK.
    result.sessionOk =
        !result.run.timedOut && result.run.exitCode == 0 &&
        result.log.find("done (to " + remote.node4d() + "@fidonet, OK") != std::string::npos;
    return result;
}

} // namespace kwit
