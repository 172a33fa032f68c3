// SPDX-License-Identifier: MIT
#include "fido_node.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace kwit {

namespace {

// Numbers the files that the helpers create, so that repeated runs in one directory do not
// overwrite each other's output. All the helpers share it, so the numbers within one directory may
// have gaps.
std::atomic<int> runCounter{0};

// Replaces an existing file. Binary mode keeps CR, LF and zero bytes as given. A failed open also
// leaves the stream in a failed state, so the one check after the write covers both.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Reads a little-endian word: the bytes 9c 13 give 0x139c, which is 5020. The casts keep bytes
// from 0x80 up from being sign-extended where char is signed. The caller must make sure that
// offset + 1 lies inside bytes.
unsigned word16(const std::string& bytes, std::size_t offset) {
    return static_cast<unsigned char>(bytes[offset]) |
           (static_cast<unsigned>(static_cast<unsigned char>(bytes[offset + 1])) << 8);
}

// A field that fills its whole width has no zero byte; find then returns npos and substr keeps all
// of it.
std::string zeroField(const std::string& bytes, std::size_t offset, std::size_t width) {
    const std::string field = bytes.substr(offset, width);
    return field.substr(0, field.find('\0'));
}

// "2:5020/1" gives "2". Text without a colon comes back whole, so an empty address gives an empty
// zone.
std::string zoneOf(const std::string& address) {
    return address.substr(0, address.find(':'));
}

// Counts from 0 and splits at white space. Too few words give an empty string instead of an error,
// which lets callers compare the result directly.
std::string word(const std::string& text, std::size_t index) {
    std::istringstream in(text);
    std::string part;
    for (std::size_t k = 0; k <= index; ++k)
        if (!(in >> part))
            return "";
    return part;
}

// A missing kludge means point 0. A kludge that does not start with a number makes stoul throw.
unsigned pointFrom(const std::optional<std::string>& kludge) {
    return kludge ? static_cast<unsigned>(std::stoul(*kludge)) : 0;
}

// Names without a leading number, or with one too large for int, give -1 and so sort before the
// numbered messages.
int messageNumber(const std::string& name) {
    try {
        return std::stoi(name.substr(0, name.find('.')));
    } catch (const std::exception&) {
        return -1;
    }
}

} // namespace

std::string FtnAddress::text() const {
    return node4d() + "." + std::to_string(point);
}

std::string FtnAddress::node4d() const {
    return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
}

// Net 5020 is 0x139c, so 2:5020/1 gives "139c0001"; zone and point play no part. The masks hold
// each half to four digits, which is what makes nine characters enough with the closing zero.
std::string FtnAddress::outboundBase() const {
    char name[9];
    std::snprintf(name, sizeof name, "%04x%04x", static_cast<unsigned>(net) & 0xFFFF,
                  static_cast<unsigned>(node) & 0xFFFF);
    return name;
}

PeerPrograms PeerPrograms::find() {
    // The values are assigned by position, so their order must match the order of the members in
    // PeerPrograms.
    return PeerPrograms{findProgram("crashmail"), findProgram("crashwrite"), findProgram("binkd")};
}

// Only the exact value "1" counts; an unset variable or any other text means that the peers are
// optional.
bool peersRequired() {
    const char* required = std::getenv("KEYWARDEN_REQUIRE_PEERS");
    return required != nullptr && std::string(required) == "1";
}

// Each name is put in with a leading blank, so the result can follow "missing:" directly, as in
// "missing: crashmail binkd".
std::string PeerPrograms::missingTosser() const {
    std::string missing;
    if (crashmail.empty())
        missing += " crashmail";
    if (crashwrite.empty())
        missing += " crashwrite";
    return missing;
}

// Starts from the tosser's list, so it is empty only when all three programs were found.
std::string PeerPrograms::missingMailer() const {
    std::string missing = missingTosser();
    if (binkd.empty())
        missing += " binkd";
    return missing;
}

// Members are initialized in the order the struct declares them. The paths are built from root and
// root from label, so label and root must stay declared ahead of them; nodeLabel is already moved
// from by then.
CrashmailNode::CrashmailNode(const std::string& parent, std::string nodeLabel, FtnAddress nodeAka)
    : label(std::move(nodeLabel)), aka(nodeAka), root(parent + "/" + label),
      netmail(root + "/netmail"), inbound(root + "/inbound"), outbound(root + "/outbound"),
      scratch(root + "/tmp"), badArea(root + "/bad"), prefs(root + "/crashmail.prefs"),
      log(root + "/crashmail.log") {
    // Directories that exist already are no error. The preferences file is not written here: fill
    // extraLines and netmailLines, then call writePrefs before run.
    for (const auto& directory : {netmail, inbound, outbound, scratch, badArea})
        std::filesystem::create_directories(directory);
}

// Builds the complete file from the current members and replaces the old one, so a later change to
// extraLines or netmailLines takes effect only after another call.
void CrashmailNode::writePrefs() const {
    std::string text;
    const auto line = [&text](const std::string& content) { text += content + "\n"; };
    line("SYSOP " + quoted(label + " Sysop"));
    line("LOGFILE " + quoted(log));
    line("LOGLEVEL 6");
    line("DUPEFILE " + quoted(root + "/crashmail.dupes") + " 200");
    line("DUPEMODE BAD");
    line("LOOPMODE LOG+BAD");
    line("DEFAULTZONE " + std::to_string(aka.zone));
    line("INBOUND " + quoted(inbound));
    line("OUTBOUND " + quoted(outbound));
    line("TEMPDIR " + quoted(scratch));
    line("CREATEPKTDIR " + quoted(scratch));
    line("PACKETDIR " + quoted(outbound));
    line("STATSFILE " + quoted(root + "/crashmail.stats"));
    line("FORCEINTL");
    line("AKA " + aka.text());
    line("DOMAIN \"fidonet\"");
    for (const auto& extra : extraLines)
        line(extra);
    line("NETMAIL \"NETMAIL\" " + aka.text() + " MSG " + quoted(netmail));
    // These lines belong to the NETMAIL area, so they have to come after its line and before the
    // next AREA line.
    for (const auto& extra : netmailLines)
        line(extra);
    line("AREA \"BAD\" " + aka.text() + " MSG " + quoted(badArea));
    writeBytes(prefs, text);
}

CommandResult CrashmailNode::run(const PeerPrograms& peers,
                                 const std::vector<std::string>& args) const {
    std::vector<std::string> argv{peers.crashmail, "SETTINGS", prefs};
    argv.insert(argv.end(), args.begin(), args.end());
    // The number gives every run its own console file, so the output of an earlier run stays
    // readable beside it.
    const std::string output = root + "/crashmail-run-" + std::to_string(++runCounter) + ".txt";
    return runCommand(argv, root, output, peerTimeout);
}

// Gathers every sign of trouble instead of stopping at the first. An empty result is what a test
// wants to see, but a log that does not exist adds nothing either, so it does not prove that
// crashmail ran.
std::vector<std::string> CrashmailNode::complaints() const {
    std::vector<std::string> found;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '!')
            found.push_back(label + " log: " + line);
        for (const std::string counter : {"Bad messages:", "Duplicate messages:"}) {
            const auto at = line.find(counter);
            // The number is read from behind the counter's name: "Bad messages: 0" is passed over,
            // "Bad messages: 2" is reported. stoi skips the blanks but throws when no number
            // follows.
            if (at != std::string::npos && std::stoi(line.substr(at + counter.size())) != 0)
                found.push_back(label + " log: " + line);
        }
    }
    // The name ".bad" is looked for anywhere in the file name, so a suffix behind it does not hide
    // the file.
    for (const auto& name : filesIn(inbound))
        if (name.find(".bad") != std::string::npos)
            found.push_back(label + " set aside a bad packet: " + name);
    for (const auto& name : messageFileNames(badArea))
        found.push_back(label + " BAD area holds " + name);
    return found;
}

void writePacket(const PeerPrograms& peers, const OutgoingNetmail& mail,
                 const std::string& directory, const std::string& workDirectory) {
    // One number serves both the text file and the console file, so the two files of one call can
    // be matched up.
    const int serial = ++runCounter;
    const std::string textPath = workDirectory + "/request-" + std::to_string(serial) + ".txt";
    writeBytes(textPath, mail.text);
    std::vector<std::string> argv{
        peers.crashwrite, "DIR",    directory,   "FROMNAME", mail.fromName,      "FROMADDR",
        mail.from.text(), "TONAME", mail.toName, "TOADDR",   mail.to.text(),     "SUBJECT",
        mail.subject,     "TEXT",   textPath,    "PASSWORD", mail.packetPassword};
    // Without packetFrom the option is left out altogether, and the packet's sender address is
    // left to crashwrite.
    if (mail.packetFrom) {
        argv.push_back("PKTFROMADDR");
        argv.push_back(mail.packetFrom->text());
    }
    const auto result =
        runCommand(argv, workDirectory,
                   workDirectory + "/crashwrite-" + std::to_string(serial) + ".txt", peerTimeout);
    // A failure here is one of the test's preparation, so it throws with crashwrite's own output
    // rather than returning a result that a caller could overlook.
    if (result.exitCode != 0)
        throw std::runtime_error("crashwrite failed (" + std::to_string(result.exitCode) +
                                 "): " + result.output);
}

// The packet is moved, not copied, so a second call returns false until the sender has packed
// something new for the link. The rename needs both directories on one file system and throws when
// it fails.
bool carryPacket(const CrashmailNode& sender, const FtnAddress& link,
                 const CrashmailNode& receiver) {
    const std::string source = sender.outbound + "/" + link.outboundBase() + ".out";
    if (!std::filesystem::exists(source))
        return false;
    char name[16];
    // Five fixed characters and three hex digits make an eight-character base name: counter 10
    // gives c0ffe00a.pkt. The mask keeps it to three digits, so names repeat after 4096 counts.
    std::snprintf(name, sizeof name, "c0ffe%03x.pkt", static_cast<unsigned>(++runCounter) & 0xFFF);
    std::filesystem::rename(source, receiver.inbound + "/" + name);
    return true;
}

std::optional<std::string> StoredMessage::kludge(const std::string& prefix) const {
    // rfind with position 0 only matches at the start of the line, so a prefix further along is
    // ignored. Include the blank in the prefix, as in "INTL ", or the returned value begins with
    // it.
    for (const auto& line : kludges)
        if (line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
    return std::nullopt;
}

// INTL names the destination first and the origin second, hence word 1. With "INTL 2:5020/1
// 2:5020/2", header net 5020 and node 2, and FMPT 5, the result is "2:5020/2.5". Without INTL the
// zone is empty, and the text begins with a colon and equals no real address.
std::string StoredMessage::originText() const {
    const std::string intl = kludge("INTL ").value_or("");
    return zoneOf(word(intl, 1)) + ":" + std::to_string(origNet) + "/" + std::to_string(origNode) +
           "." + std::to_string(pointFrom(kludge("FMPT ")));
}

// Works as originText does, but takes the first INTL address, the header's destination fields and
// TOPT.
std::string StoredMessage::destinationText() const {
    const std::string intl = kludge("INTL ").value_or("");
    return zoneOf(word(intl, 0)) + ":" + std::to_string(destNet) + "/" + std::to_string(destNode) +
           "." + std::to_string(pointFrom(kludge("TOPT ")));
}

StoredMessage readStoredMessage(const std::string& path) {
    StoredMessage message;
    message.fileName = std::filesystem::path(path).filename().string();
    message.bytes = readText(path);
    const std::string& bytes = message.bytes;
    // The header takes 190 bytes. This check is what allows the fixed offsets below to be read
    // without further tests.
    if (bytes.size() < 190)
        throw std::runtime_error(path + " is shorter than a stored message header");
    message.fromName = zeroField(bytes, 0, 36);
    message.toName = zeroField(bytes, 36, 36);
    message.subject = zeroField(bytes, 72, 72);
    message.dateTime = zeroField(bytes, 144, 20);
    // Both nodes are stored ahead of both nets, with the cost word between them at 170, and the
    // order of the nets is the reverse of that of the nodes. The offsets therefore cannot be
    // worked out from one another.
    message.destNode = word16(bytes, 166);
    message.origNode = word16(bytes, 168);
    message.origNet = word16(bytes, 172);
    message.destNet = word16(bytes, 174);
    message.replyTo = word16(bytes, 184);
    message.attribute = word16(bytes, 186);

    // The text ends at its zero byte; lines end at CR and LF is ignored.
    std::string text = bytes.substr(190);
    // Cutting at the zero byte first keeps anything stored behind the text out of the lines; text
    // without a zero byte is used to its end.
    text = text.substr(0, text.find('\0'));
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\r', start);
        const bool lastPiece = end == std::string::npos;
        if (lastPiece)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // LF goes before the kludge test, because in CR LF text it would otherwise stand first in
        // the next line and hide the 0x01.
        line.erase(std::remove(line.begin(), line.end(), '\n'), line.end());
        if (!line.empty() && line[0] == '\x01')
            message.kludges.push_back(line.substr(1));
        else if (!(lastPiece && line.empty()))
            message.lines.push_back(line);
        start = end + 1;
    }
    return message;
}

// The suffix is compared in lower case, so 7.MSG counts too, but the name is returned as it is on
// disk so that it can be opened. A bare ".msg" is too short to count.
std::vector<std::string> messageFileNames(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& name : filesIn(directory)) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".msg") == 0)
            names.push_back(name);
    }
    // Sorting by number puts 10.msg behind 9.msg; filesIn alone would put it before.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return messageNumber(a) < messageNumber(b);
    });
    return names;
}

std::vector<StoredMessage> readMessageArea(const std::string& directory) {
    std::vector<StoredMessage> messages;
    for (const auto& name : messageFileNames(directory))
        messages.push_back(readStoredMessage(directory + "/" + name));
    return messages;
}

RobotInstall::RobotInstall(const std::string& nodeRoot, const std::string& netmailDir,
                           FtnAddress robot)
    : dir(nodeRoot + "/robot"), listPath(nodeRoot + "/passwords.lst"),
      logPath(nodeRoot + "/robot/keywarden.log"), netmail(netmailDir), address(robot) {
    std::filesystem::create_directories(dir);
    // Throws when the link exists already, so a node root can hold one installation only.
    std::filesystem::create_symlink(KEYWARDEN_BINARY, dir + "/keywarden");
    // The templates are written from the same Kind objects that answerMismatches compares with, so
    // a changed text needs changing in one place only.
    const auto writeTemplate = [this](const std::string& name, const answers::Kind& kind) {
        std::string text;
        for (const auto& line : kind.lines)
            text += line + "\n"; // the operator's files, written on Linux
        writeBytes(dir + "/" + name, text);
    };
    writeTemplate("help.txt", answers::help());
    writeTemplate("ok.txt", answers::passwordChanged());
    writeTemplate("badpass.txt", answers::badPassword());
    writeTemplate("badaddr.txt", answers::unlisted());
    writeTemplate("newaddr.txt", answers::newNode());
}

// Call this and writeList before run, as the constructor writes neither file. The template names
// must match those the constructor uses.
void RobotInstall::writeConfig(bool addNew) const {
    std::string text = "; Keywarden at node " + address.text() + "\n";
    text += "NETMAIL=" + netmail + "\n";
    text += "PASSWORD=" + listPath + "\n";
    // The zone stands by itself before the address, and a point is added only when it is not 0:
    // "2,2:5020/1" or "2,2:5020/1.5".
    text += "CFG_TYPE=MAIL\n";
    text += "ROBOT_ADDRESS=" + std::to_string(address.zone) + "," + address.node4d() +
            (address.point != 0 ? "." + std::to_string(address.point) : "") + "\n";
    text += "ANSWER_NAME=" + answers::robotName + "\n";
    text += "HELP_ANSWER=help.txt\nOK_ANSWER=ok.txt\nBAD_PASSWORD=badpass.txt\n";
    text += "BAD_ADDRESS=badaddr.txt\nNEW_ADDRESS=newaddr.txt\n";
    text += "HELP_ANSWER_SUBJ=" + answers::help().subject + "\n";
    text += "BAD_PASSWORD_SUBJ=" + answers::badPassword().subject + "\n";
    text += "BAD_ADDRESS_SUBJ=" + answers::unlisted().subject + "\n";
    text += "NEW_ADDRESS_SUBJ=" + answers::newNode().subject + "\n";
    text += "ORIGIN=" + answers::origin + "\n";
    text += "LOG=" + logPath + "\n";
    text += std::string("ADD_NEW=") + (addNew ? "yes" : "no") + "\n";
    writeBytes(dir + "/keyswap.cfg", text);
}

void RobotInstall::writeList(const std::string& bytes) const {
    writeBytes(listPath, bytes);
}

// Reads the file afresh each time, so it shows what a run has left behind; it throws when there is
// no list.
std::string RobotInstall::list() const {
    return readText(listPath);
}

CommandResult RobotInstall::run() const {
    const std::string output = dir + "/console-" + std::to_string(++runCounter) + ".txt";
    return runCommand({dir + "/keywarden"}, dir, output, peerTimeout);
}

namespace answers {

// A local static is built at the first call and lives until the program ends, so an ExpectedAnswer
// may keep a pointer to it. The same holds for the other answers.
const Kind& help() {
    static const Kind kind{"How to change your password",
                           {"To change the session password of your link, send a netmail",
                            "to " + robotName + " with the subject OLD,NEW.",
                            // cp866 text passes through the peers untouched
                            "\x8f\xa0\xe0\xae\xab\xec: OLD,NEW", "", "Your robot."}};
    return kind;
}

const Kind& passwordChanged() {
    // The subject is empty because writeConfig sets none for this answer; answerMismatches then
    // requires an empty subject.
    static const Kind kind{
        "", {"Your password has been changed.", "Use it from your next session on."}};
    return kind;
}

const Kind& badPassword() {
    static const Kind kind{
        "Password not changed",
        {"The old password you gave is not the one we hold.", "Nothing has been changed."}};
    return kind;
}

const Kind& unlisted() {
    static const Kind kind{"Address not listed",
                           {"Your address is not one of our links.", "Ask the sysop to add it."}};
    return kind;
}

const Kind& newNode() {
    static const Kind kind{"Welcome, new link",
                           {"Your address has been added with the password you asked for."}};
    return kind;
}

} // namespace answers

// Collects all differences, each with the file name, so one failing run shows everything that is
// wrong. expected.kind must not be null.
std::vector<std::string> answerMismatches(const StoredMessage& message,
                                          const ExpectedAnswer& expected, const FtnAddress& robot) {
    std::vector<std::string> problems;
    const auto check = [&problems, &message](bool ok, const std::string& what) {
        if (!ok)
            problems.push_back(message.fileName + ": " + what);
    };
    check(message.fromName == answers::robotName, "from name \"" + message.fromName + "\"");
    check(message.toName == expected.toName, "to name \"" + message.toName + "\"");
    check(message.subject == expected.kind->subject, "subject \"" + message.subject + "\"");
    check(message.originText() == robot.text(), "from address " + message.originText());
    check(message.destinationText() == expected.to.text(),
          "to address " + message.destinationText());
    const std::string intl = message.kludge("INTL ").value_or("(none)");
    // The destination comes first and neither address has its point: an answer from 2:5020/1 to
    // 2:5020/2.5 needs "2:5020/2 2:5020/1". The points are covered by the address checks above.
    check(intl == expected.to.node4d() + " " + robot.node4d(), "INTL " + intl);
    const std::string msgid = message.kludge("MSGID: ").value_or("(none)");
    const std::string serial = word(msgid, 1);
    check(word(msgid, 0) == robot.text() && serial.size() == 8 &&
              serial.find_first_not_of("012345678abcdef") == std::string::npos,
          "MSGID " + msgid);
    // FTS-0001 date and time: "05 Jan 99  09:04:03".
    static const std::regex dateTime("[0-3][0-9] (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                     "[0-9][0-9]  [0-2][0-9]:[0-5][0-9]:[0-5][0-9]");
    // regex_match must cover the whole field, so text before or behind the date fails as well.
    check(std::regex_match(message.dateTime, dateTime), "date \"" + message.dateTime + "\"");
    // Bit 0 is the private flag; other attribute bits may be set without failing the check.
    check((message.attribute & 0x0001) != 0,
          "not private: attribute " + std::to_string(message.attribute));

    // The expected text is the template followed by the tearline and the origin line, which names
    // the robot with its point even when that is 0.
    std::vector<std::string> wanted = expected.kind->lines;
    wanted.push_back(answers::tearline);
    wanted.push_back(" * Origin: " + answers::origin + " (" + robot.text() + ")");
    std::vector<std::string> got = message.lines;
    // Behind the origin line a tosser may leave an empty line (see the tests).
    while (got.size() > wanted.size() && got.back().empty())
        got.pop_back();
    if (got != wanted) {
        std::string shown;
        // Lists the lines as they arrived, before trimming, and in brackets so that blanks at the
        // ends can be seen.
        for (const auto& line : message.lines)
            shown += "\n    [" + line + "]";
        problems.push_back(message.fileName + ": text lines differ, got:" + shown);
    }
    return problems;
}

// The search resumes one character after each hit, so overlapping hits count: "aa" occurs twice in
// "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The directory iterator promises no order, so sorting is what makes results repeatable. A
// directory that does not exist throws.
std::vector<std::string> filesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Binary mode hands over the bytes unchanged, which the offsets in readStoredMessage rely on.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace kwit
