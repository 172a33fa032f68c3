// SPDX-License-Identifier: MIT
#pragma once

#include "child_process.h"
#include "fido_node.h"

#include <memory>
#include <string>
#include <vector>

// binkd between two nodes on 127.0.0.1 only: the node being called runs a
// server-only binkd (it never calls out), the caller polls that one node at
// its loopback address and quits; no other host or port is ever named.
namespace kwit {

class BinkdServer {
  public:
    // Starts binkd -s for node on a free loopback port, taking the session
    // passwords of its links from passwordsFile; retries with another port
    // when the chosen one was taken meanwhile.
    BinkdServer(const PeerPrograms& peers, const CrashmailNode& node,
                const std::string& passwordsFile);
    ~BinkdServer(); // stops binkd and every session child
    BinkdServer(const BinkdServer&) = delete;
    BinkdServer& operator=(const BinkdServer&) = delete;

    int port() const { return port_; }
    std::string log() const;
    // Waits until the log holds text at least count times.
    bool waitForLog(const std::string& text, std::size_t count) const;
    void stop();

  private:
    std::string logPath_;
    int port_ = 0;
    std::unique_ptr<BackgroundProcess> process_;
};

struct PollResult {
    bool sessionOk = false; // binkd reported the session done and OK
    CommandResult run;
    std::string log;
};

// caller's binkd polls remote at 127.0.0.1:port with the session password,
// sending what caller's outbound holds for it and receiving what it has.
PollResult pollLink(const PeerPrograms& peers, const CrashmailNode& caller,
                    const FtnAddress& remote, int port, const std::string& password);
// The same, the caller presenting akas (the first is its main address), as
// a link with several addresses does.
PollResult pollLinkPresenting(const PeerPrograms& peers, const CrashmailNode& caller,
                              const std::vector<FtnAddress>& akas, const FtnAddress& remote,
                              int port, const std::string& password);

// Lines of a binkd log that report an error ("?") or a signal ("!").
std::vector<std::string> binkdComplaints(const std::string& log);

} // namespace kwit
