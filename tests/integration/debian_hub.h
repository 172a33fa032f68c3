// SPDX-License-Identifier: MIT
#pragma once

#include "binkd_link.h"
#include "child_process.h"
#include "fido_node.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// A hub set up as the README's Debian guide says, from the shipped example
// files (packaging/hub): a scratch directory stands for the root, so
// /var/spool/ftn, /var/log/binkd, /run/ftn and /etc/binkd move below it, and
// binkd listens on 127.0.0.1 at a free port instead of binkp on every
// address. Nothing else of the examples is changed unless a test says so.
namespace kwit {

// One replacement in an example's text; every one must match, so an example
// that no longer holds the text fails the test instead of going unadapted.
struct TextEdit {
    std::string from;
    std::string to;
};

// The example's text with every edit applied (each everywhere it occurs).
std::string adaptedText(std::string text, const std::vector<TextEdit>& edits,
                        const std::string& what);

// The hub and its robot as the examples name them.
inline const FtnAddress hubNode{2, 5020, 9, 0};
inline const FtnAddress hubRobot{2, 5020, 9, 1};

struct HubChanges {
    std::vector<TextEdit> config;  // keyswap.cfg, after the paths moved
    std::vector<TextEdit> prefs;   // crashmail.prefs, after the paths moved
    std::vector<TextEdit> mailRun; // mail-run, after the paths moved
    std::string list;              // the security list; empty: the example's
};

class DebianHub {
  public:
    explicit DebianHub(const std::string& parent);
    ~DebianHub();
    DebianHub(const DebianHub&) = delete;
    DebianHub& operator=(const DebianHub&) = delete;

    // The guide's steps: directories, keywarden-tool init, the examples
    // copied into place and adapted; then binkd started as binkd.service
    // starts it ("binkd /etc/binkd/binkd.cfg -q -C").
    void install(const HubChanges& changes);
    void startBinkd(const PeerPrograms& peers);
    void stopBinkd();
    // What the unit's Restart= does: binkd started again (same port and
    // configuration) when it has ended; true when it had, with its log as it
    // ended.
    bool restartBinkdIfEnded(const PeerPrograms& peers, std::string& logAtEnd);

    // text with the examples' Debian paths moved below the scratch root.
    std::string moved(const std::string& text) const;

    std::string binkdLog() const;
    // binkd has finished every reload it began (on SIGHUP, or with -C after
    // a session when a file changed): its server listens again, so the next
    // session is judged by the list as binkd last read it.
    bool binkdReloaded() const;
    bool waitReloaded() const;
    // Files that mail-run's crashmail and the robot complain with.
    std::vector<std::string> crashmailComplaints() const;

    std::string root;
    std::string spool, netmail, inbound, outbound, robotDir, listPath, robotLog, binkdConfig,
        mailRun, pidFile, crashmailLog;
    int port = 0;

  private:
    bool launchBinkd(const PeerPrograms& peers);

    std::string logPath_;
    std::unique_ptr<BackgroundProcess> binkd_;
};

// A link of the hub: its own crashmail node (everything routed to the hub,
// the hub's packet password) and binkd polls of the hub with the session
// password its mailer uses.
struct HubLink {
    CrashmailNode node;
    std::string packetPassword;
    std::string sysop;
    std::string requestText = "Sent by a link of the Debian hub test.\n";

    HubLink(const std::string& parent, const std::string& label, FtnAddress address,
            std::string packetPw);
    // The link's sysop writes netmails to the robot; its tosser packs them
    // into its outbound for the hub.
    void writeRequests(const PeerPrograms& peers, const std::vector<std::string>& subjects) const;
    PollResult poll(const PeerPrograms& peers, const DebianHub& hub,
                    const std::string& password) const;
    // Tosses what the last polls brought, empties the link's netmail
    // directory and returns the messages from the robot that it held.
    std::vector<StoredMessage> collectAnswers(const PeerPrograms& peers) const;
};

} // namespace kwit
