// SPDX-License-Identifier: MIT
#pragma once

#include "child_process.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Two or three FidoNet nodes in a scratch directory, each with a crashmail
// configuration, a *.MSG netmail area, an inbound and a Binkley-style
// outbound; the robot installed in one of them; readers for what the peers
// leave behind.
namespace kwit {

struct FtnAddress {
    int zone = 0;
    int net = 0;
    int node = 0;
    int point = 0;

    std::string text() const;   // "2:5020/1.5", point always written
    std::string node4d() const; // "2:5020/1", for INTL lines
    FtnAddress boss() const { return FtnAddress{zone, net, node, 0}; }
    // Base name of the node's files in a Binkley-style outbound ("139c0001").
    std::string outboundBase() const;
};

// The installed peer programs; a member is empty when it is not installed.
struct PeerPrograms {
    std::string crashmail;
    std::string crashwrite;
    std::string binkd;

    static PeerPrograms find();
    std::string missingTosser() const; // names of the missing programs, or empty
    std::string missingMailer() const;
};

// True when the environment sets KEYWARDEN_REQUIRE_PEERS=1 (CI does): a
// missing peer then fails the test instead of skipping it.
bool peersRequired();

// In a fixture's SetUp: finds the peers and ends the test when crashmail or
// binkd is missing, failing it where the peers are required (CI), skipping
// it otherwise. A macro, as GTEST_FAIL and GTEST_SKIP return from SetUp.
#define KWIT_FIND_MAILER_PEERS(peers)                                                              \
    do {                                                                                           \
        (peers) = kwit::PeerPrograms::find();                                                      \
        if (const auto missing = (peers).missingMailer(); !missing.empty()) {                      \
            if (kwit::peersRequired())                                                             \
                GTEST_FAIL() << "crashmail or binkd is not installed (missing:" << missing         \
                             << ") and KEYWARDEN_REQUIRE_PEERS=1";                                 \
            GTEST_SKIP() << "crashmail or binkd is not installed (missing:" << missing             \
                         << "); install them with: apt-get install -y crashmail binkd";            \
        }                                                                                          \
    } while (false)

inline constexpr auto peerTimeout = std::chrono::seconds(20);

// One node's crashmail setup.
struct CrashmailNode {
    std::string label; // "R", "A": file names of this node's logs
    FtnAddress aka;
    std::string root;
    std::string netmail, inbound, outbound, scratch, badArea, prefs, log;
    std::vector<std::string> extraLines;   // NODE and ROUTE lines, switches
    std::vector<std::string> netmailLines; // lines of the NETMAIL area (IMPORT)

    CrashmailNode(const std::string& parent, std::string nodeLabel, FtnAddress nodeAka);

    void writePrefs() const;
    // crashmail SETTINGS <prefs> args...; its console output goes to a file
    // of the node.
    CommandResult run(const PeerPrograms& peers, const std::vector<std::string>& args) const;
    // Lines of the log in which crashmail complains ("!" lines, non-zero bad
    // or duplicate counts), files it set aside as bad, messages in its BAD area.
    std::vector<std::string> complaints() const;
};

// A netmail that crashwrite puts into a packet.
struct OutgoingNetmail {
    std::string fromName;
    FtnAddress from;
    std::string toName;
    FtnAddress to;
    std::string subject;
    std::string text;
    std::string packetPassword;
    std::optional<FtnAddress> packetFrom; // a point's mail travels in its boss's packet
};

// Writes one packet with crashwrite into directory; workDirectory holds the
// text file it reads.
void writePacket(const PeerPrograms& peers, const OutgoingNetmail& mail,
                 const std::string& directory, const std::string& workDirectory);

// Moves the normal-flavour netmail packet that sender's outbound holds for
// link into receiver's inbound under a packet name; false when there is none.
bool carryPacket(const CrashmailNode& sender, const FtnAddress& link,
                 const CrashmailNode& receiver);

// An FTS-0001 stored message as a reader sees it.
struct StoredMessage {
    std::string fileName;
    std::string bytes;
    std::string fromName, toName, subject, dateTime;
    unsigned origNet = 0, origNode = 0, destNet = 0, destNode = 0;
    unsigned attribute = 0, replyTo = 0;
    std::vector<std::string> kludges; // lines that began with 0x01, without it
    std::vector<std::string> lines;   // the other lines: split at CR, LF ignored

    // The rest of the first kludge line that begins with prefix ("INTL ").
    std::optional<std::string> kludge(const std::string& prefix) const;
    // Addresses from INTL, the header's net and node, FMPT and TOPT.
    std::string originText() const;
    std::string destinationText() const;
};

StoredMessage readStoredMessage(const std::string& path);
// Every *.msg of a directory, by message number.
std::vector<StoredMessage> readMessageArea(const std::string& directory);
std::vector<std::string> messageFileNames(const std::string& directory);

// The robot installed in a node: its directory with a link to the binary,
// keyswap.cfg, the five templates, the Plain security list and its log.
struct RobotInstall {
    std::string dir;
    std::string listPath;
    std::string logPath;
    std::string netmail;
    FtnAddress address;

    RobotInstall(const std::string& nodeRoot, const std::string& netmailDir, FtnAddress robot);
    void writeConfig(bool addNew) const;
    void writeList(const std::string& bytes) const;
    std::string list() const;
    CommandResult run() const;
};

// What the robot's answers carry, as configured by RobotInstall.
namespace answers {
inline const std::string robotName = "Keywarden Robot";
inline const std::string origin = "Keywarden test node";
inline const std::string tearline = "--- KWD v1.7/DOS";

struct Kind {
    std::string subject;
    std::vector<std::string> lines;
};
const Kind& help();
const Kind& passwordChanged();
const Kind& badPassword();
const Kind& unlisted();
const Kind& newNode();
} // namespace answers

// The checks on one answer as it arrived at its requester's side.
struct ExpectedAnswer {
    std::string toName;
    FtnAddress to;
    const answers::Kind* kind;
};
// Empty when the message is that answer, else what differs.
std::vector<std::string> answerMismatches(const StoredMessage& message,
                                          const ExpectedAnswer& expected, const FtnAddress& robot);

// How often part occurs in text.
std::size_t occurrences(const std::string& text, const std::string& part);

// The files of a directory (names only), without subdirectories.
std::vector<std::string> filesIn(const std::string& directory);
std::string readText(const std::string& path);

} // namespace kwit
