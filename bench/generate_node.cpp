// SPDX-License-Identifier: MIT
// Generates a node directory for the benchmark, the same bytes for the same
// arguments:
//
//   bench_generate OUT ROBOT SEED MESSAGES REQUEST_PERCENT LIST_ENTRIES plain|block
//   bench_generate OUT ROBOT SEED big BYTES
//
// OUT/robot holds keyswap.cfg (paths relative to OUT, so a copy of OUT runs
// as well), the templates, the security list and a link to the robot ROBOT;
// OUT/netmail the stored messages. Requests go to the robot at 2:5020/9 and
// are in equal shares password changes, help requests, bad passwords and
// new nodes; every other message goes to another node and waits for export.
// Message files are numbered from 2 (see fileNumber).
// The second form writes one help request of BYTES bytes, mostly a hole.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        // splitmix64
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "bench_generate: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

void writeFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::close(fd) != 0)
        fail("write " + path);
}

void makeDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        fail("mkdir " + path);
}

void putWord(std::string& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

void putText(std::string& bytes, std::size_t offset, std::size_t width, const std::string& text) {
    bytes.replace(offset, std::min(text.size(), width - 1), text.substr(0, width - 1));
}

struct Address {
    int zone, net, node;
    std::string text() const {
        return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
    }
};

const Address robot{2, 5020, 9};

// Listed link k and its password; unlisted senders live in net 5021.
Address listedNode(std::uint32_t k) {
    return {2, 5020, static_cast<int>(1000 + k)};
}
std::string listedPassword(std::uint32_t k) {
    return "PW" + std::to_string(k * 7919u % 100000u);
}

std::string message(const Address& from, const Address& to, const std::string& fromName,
                    const std::string& toName, const std::string& subject, std::uint16_t attribute,
                    Random& random) {
    std::string bytes(190, '\0');
    putText(bytes, 0, 36, fromName);
    putText(bytes, 36, 36, toName);
    putText(bytes, 72, 72, subject);
    putText(bytes, 144, 20, "22 Dec 26  10:00:00");
    putWord(bytes, 166, static_cast<std::uint16_t>(to.node));
    putWord(bytes, 168, static_cast<std::uint16_t>(from.node));
    putWord(bytes, 172, static_cast<std::uint16_t>(from.net));
    putWord(bytes, 174, static_cast<std::uint16_t>(to.net));
    putWord(bytes, 176, static_cast<std::uint16_t>(to.zone));
    putWord(bytes, 178, static_cast<std::uint16_t>(from.zone));
    putWord(bytes, 186, attribute);
    char serial[9];
    std::snprintf(serial, sizeof serial, "%08x", static_cast<unsigned>(random.next()));
    bytes += "\x01INTL " + to.text() + " " + from.text() + "\r";
    bytes += "\x01MSGID: " + from.text() + " " + serial + "\r";
    bytes += "\x01PID: bench 1\r";
    const std::uint32_t lines = 3 + random.below(12);
    for (std::uint32_t k = 0; k < lines; ++k) {
        std::string line = "Line " + std::to_string(k) + " of the text:";
        const std::uint32_t words = 2 + random.below(10);
        for (std::uint32_t w = 0; w < words; ++w)
            line += " word" + std::to_string(random.below(1000));
        bytes += line + "\r";
    }
    bytes += "--- bench\r * Origin: A generated node (" + from.text() + ")\r";
    bytes += '\0';
    return bytes;
}

// Stored messages 2.msg to 50001.msg, then 100000.msg on: a directory never
// holds more than 65534 message numbers, so in a larger one the names past
// 50,000 are above 65535, where they are no message numbers (as a tosser
// that counts past 16 bits leaves them) and the answers still find numbers.
std::uint32_t fileNumber(std::uint32_t k) {
    return k < 50000 ? k + 2 : 100000 + (k - 50000);
}

void writeRobot(const std::string& out, const std::string& robotPath, std::uint32_t listEntries,
                bool plain) {
    const std::string robotDir = out + "/robot";
    makeDirectory(robotDir);
    ::unlink((robotDir + "/keywarden").c_str());
    if (::symlink(robotPath.c_str(), (robotDir + "/keywarden").c_str()) != 0)
        fail("link " + robotPath);
    writeFile(robotDir + "/help.txt", "Send OLD,NEW as the subject to change your password.\r\n"
                                      "Send %HELP for this text.\r\n");
    writeFile(robotDir + "/ok.txt", "Your password has been changed.\r\n");
    writeFile(robotDir + "/badaddr.txt", "Your address is not listed.\r\n");
    writeFile(robotDir + "/badpass.txt", "Your old password is wrong.\r\n");
    writeFile(robotDir + "/newaddr.txt", "Your node has been added.\r\n");
    std::string list;
    if (plain) {
        list = "; links of the generated node\r\n";
        for (std::uint32_t k = 0; k < listEntries; ++k) {
            std::string address = listedNode(k).text() + ".0";
            address.resize(21, ' ');
            list += address + listedPassword(k) + "\r\n";
        }
        writeFile(robotDir + "/passwords.lst", list);
    } else {
        list = "# binkd configuration of the generated node\r\ndomain fidonet /var/spool/ftn 2\r\n"
               "address 2:5020/1@fidonet\r\nsysname \"Generated\"\r\n\r\ndefine security\r\n";
        for (std::uint32_t k = 0; k < listEntries; ++k)
            list += " Password " + listedNode(k).text() + ".0 " + listedPassword(k) + "\r\n";
        list += "End\r\n\r\n# the rest of the configuration\r\nlog /var/log/binkd.log\r\n";
        writeFile(robotDir + "/binkd.cfg", list);
    }
    writeFile(robotDir + "/keyswap.cfg",
              std::string("NETMAIL=netmail\r\nLOG=robot/keywarden.log\r\n") +
                  (plain ? "PASSWORD=robot/passwords.lst\r\nCFG_TYPE=MAIL\r\n"
                         : "PASSWORD=robot/binkd.cfg\r\nCFG_TYPE=BINKD\r\n") +
                  "ROBOT_ADDRESS=2,2:5020/9\r\nANSWER_NAME=Keywarden\r\nORIGIN=Generated node\r\n"
                  "HELP_ANSWER=help.txt\r\nHELP_ANSWER_SUBJ=How to change your password\r\n"
                  "OK_ANSWER=ok.txt\r\nBAD_ADDRESS=badaddr.txt\r\n"
                  "BAD_ADDRESS_SUBJ=Not listed\r\nBAD_PASSWORD=badpass.txt\r\n"
                  "BAD_PASSWORD_SUBJ=Wrong password\r\nNEW_ADDRESS=newaddr.txt\r\n"
                  "NEW_ADDRESS_SUBJ=Added\r\nADD_NEW=yes\r\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: bench_generate OUT ROBOT SEED MESSAGES REQUEST_PERCENT "
                             "LIST_ENTRIES plain|block\n       bench_generate OUT ROBOT SEED "
                             "big BYTES\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::string robotPath = argv[2];
    Random random{std::strtoull(argv[3], nullptr, 10)};
    makeDirectory(out);
    makeDirectory(out + "/netmail");

    if (std::string(argv[4]) == "big") {
        const long long bytes = std::strtoll(argv[5], nullptr, 10);
        writeRobot(out, robotPath, 100, true);
        const std::string path = out + "/netmail/2.msg";
        writeFile(path, message(listedNode(1), robot, "Sysop", "Keywarden", "%HELP", 1, random));
        if (::truncate(path.c_str(), bytes) != 0)
            fail("truncate " + path);
        return 0;
    }
    if (argc < 8)
        return 2;
    const std::uint32_t messages = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10));
    const double percent = std::strtod(argv[5], nullptr);
    const std::uint32_t listEntries =
        static_cast<std::uint32_t>(std::strtoul(argv[6], nullptr, 10));
    const bool plain = std::string(argv[7]) == "plain";
    writeRobot(out, robotPath, listEntries, plain);

    // Which messages are requests: an exact share, spread by a shuffle.
    const auto requests = static_cast<std::uint32_t>(messages * percent / 100.0 + 0.5);
    std::vector<std::uint8_t> isRequest(messages, 0);
    for (std::uint32_t k = 0; k < requests; ++k)
        isRequest[k] = 1;
    for (std::uint32_t k = messages; k > 1; --k)
        std::swap(isRequest[k - 1], isRequest[random.below(k)]);

    std::uint32_t kinds[4] = {};
    std::uint32_t newNodes = 0;
    for (std::uint32_t k = 0; k < messages; ++k) {
        std::string bytes;
        if (isRequest[k]) {
            const std::uint32_t kind = random.below(4);
            ++kinds[kind];
            const std::uint32_t link = random.below(listEntries);
            switch (kind) {
            case 0: // password change
                bytes = message(listedNode(link), robot, "Sysop", "Keywarden",
                                listedPassword(link) + ",NEW" + std::to_string(k), 1, random);
                break;
            case 1: // help request
                bytes = message(listedNode(link), robot, "Sysop", "Keywarden", "%HELP", 1, random);
                break;
            case 2: // bad password
                bytes = message(listedNode(link), robot, "Sysop", "Keywarden",
                                "WRONG,NEW" + std::to_string(k), 1, random);
                break;
            default: // a new node
                bytes = message(Address{2, 5021, static_cast<int>(1 + newNodes++)}, robot, "Sysop",
                                "Keywarden", "NEW" + std::to_string(k), 1, random);
                break;
            }
        } else {
            const Address from = listedNode(random.below(listEntries));
            const Address to{2, 5030 + static_cast<int>(random.below(20)),
                             1 + static_cast<int>(random.below(500))};
            bytes = message(from, to, "Someone", "Someone else", "Hello " + std::to_string(k),
                            0x0101, random); // Private, Local: waits for export
        }
        writeFile(out + "/netmail/" + std::to_string(fileNumber(k)) + ".msg", bytes);
    }
    std::printf("messages %u requests %u (changes %u, help %u, bad passwords %u, new nodes %u)\n",
                messages, requests, kinds[0], kinds[1], kinds[2], kinds[3]);
    return 0;
}
