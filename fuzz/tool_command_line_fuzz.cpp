// SPDX-License-Identifier: MIT
// keywarden-tool's command line, any arguments, run in a scratch directory
// that holds a robot directory. Properties: the exit code is one the tool
// documents; a usage error (64) prints nothing on standard output, ends its
// complaint with the pointer to --help and touches no file, and the command
// or option it could not take is printed back byte for byte; --help and
// --version print only their text and touch no file; check and show change
// nothing; a request that succeeds writes one new message that the robot
// reads with the addresses, names and subject given; a directory init makes reads back as it was
// told.
//
// Input: the arguments, cut at zero bytes; an argument of one byte from 1
// to 31 stands for a word of the tool's (a command, an option, a path of the
// scratch directory). Arguments naming a path outside the scratch
// directory (absolute, or with "..") are skipped.

#include "config/config_file.h"
#include "fuzz_check.h"
#include "fuzz_scratch.h"
#include "msgstore/current_message.h"
#include "msgstore/stored_message_reader.h"
#include "tool/address_text.h"
#include "tool/check_command.h"
#include "tool/tool_command_line.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::array<std::string_view, 31> words = {"init",
                                                    "check",
                                                    "show",
                                                    "request",
                                                    "--help",
                                                    "-h",
                                                    "--version",
                                                    "--",
                                                    "-",
                                                    "--address",
                                                    "--netmail",
                                                    "--dir",
                                                    "--reveal",
                                                    "--from",
                                                    "--to",
                                                    "--from-name",
                                                    "--to-name",
                                                    "--subject",
                                                    "robot",
                                                    "robot/netmail",
                                                    "robot/netmail/3.msg",
                                                    "new",
                                                    "2:5020/1",
                                                    "2:5020/9.1",
                                                    "OLD,NEW",
                                                    "Ivan Petrov",
                                                    "--dir=robot",
                                                    "--subject=%HELP",
                                                    "--address=2:5020/9.1",
                                                    "--netmail=mail",
                                                    ""};

constexpr std::string_view configuration = "CFG_TYPE=MAIL\r\n"
                                           "ROBOT_ADDRESS=2,2:5020/9.1\r\n"
                                           "NETMAIL=robot/netmail\r\n"
                                           "PASSWORD=robot/passwords.lst\r\n"
                                           "HELP_ANSWER=help.txt\r\n"
                                           "OK_ANSWER=help.txt\r\n"
                                           "BAD_ADDRESS=help.txt\r\n"
                                           "BAD_PASSWORD=help.txt\r\n"
                                           "NEW_ADDRESS=help.txt\r\n";

// A request of 2:5020/1 to the robot, subject "OLD,NEW".
std::string storedRequest() {
    std::string bytes(190, '\0');
    bytes.replace(0, 4, "Ivan");
    bytes.replace(36, 9, "Keywarden");
    bytes.replace(72, 7, "OLD,NEW");
    bytes[168] = 1;                       // origin node
    bytes[170] = 9;                       // destination node
    bytes[172] = static_cast<char>(0x9C); // origin net 5020
    bytes[173] = 0x13;
    bytes[174] = static_cast<char>(0x9C); // destination net
    bytes[175] = 0x13;
    return bytes + "\x01INTL 2:5020/9 2:5020/1\r\x01TOPT 1\rHello\r";
}

// The stored messages anywhere in the scratch directory.
std::set<std::string> messagesIn(const std::string& root) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.path().extension() == ".msg")
            names.insert(entry.path().string());
    return names;
}

// The --netmail value init takes (the last one; empty: none), read as init
// reads its command line.
std::string netmailOption(const std::vector<std::string>& args) {
    std::string value;
    for (std::size_t k = 1; k < args.size(); ++k) {
        const std::string& arg = args[k];
        if (arg == "--")
            break;
        if ((arg == "--netmail" || arg == "--address") && k + 1 < args.size()) {
            if (arg == "--netmail")
                value = args[k + 1];
            ++k;
        } else if (arg.starts_with("--netmail=")) {
            value = arg.substr(std::string_view("--netmail=").size());
        }
    }
    return value;
}

// A directory init made reads back as it was told: the configuration names
// its list, its log and the netmail directory given (or its own), one robot
// address; and check finds no problem in it when the netmail directory is
// there.
void checkInitialised(const std::string& root, const std::vector<std::string>& args,
                      const std::string& out) {
    const std::string created = "created ";
    const std::size_t end = out.find("/keyswap.cfg\n");
    FUZZ_CHECK(out.starts_with(created) && end != std::string::npos);
    const std::string robotDir = out.substr(created.size(), end - created.size());
    kw::Settings settings;
    kw::RobotAkaTable robotAkas;
    kw::applyConfigText(fuzz::readFile(robotDir + "/keyswap.cfg"), settings, robotAkas);
    std::string netmail = netmailOption(args);
    netmail = netmail.empty() ? robotDir + "/netmail" : root + "/" + netmail;
    while (netmail.size() > 1 && netmail.back() == '/')
        netmail.pop_back();
    FUZZ_CHECK(settings.netmailDir == netmail + "/");
    FUZZ_CHECK(settings.securityListPath == robotDir + "/passwords.lst");
    FUZZ_CHECK(settings.logPath == robotDir + "/keywarden.log");
    FUZZ_CHECK(robotAkas.entries.size() == 1);
    if (std::filesystem::is_directory(netmail))
        FUZZ_CHECK(kw::checkRobotDirectory(robotDir).problems == 0);
}

bool isPathOutside(std::string_view arg) {
    return arg.find("..") != std::string_view::npos || arg.starts_with('/') ||
           arg.find("=/") != std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quietInput = [] {
        // edit's editor ends at once without a change: no editor waits here.
        ::setenv("VISUAL", "", 1);
        ::setenv("EDITOR", "false", 1);
        const int none = ::open("/dev/null", O_RDONLY);
        return none >= 0 && ::dup2(none, 0) == 0;
    }();
    FUZZ_CHECK(quietInput);

    std::vector<std::string> args;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    while (!bytes.empty() && args.size() < 12) {
        const std::size_t zero = std::min(bytes.find('\0'), bytes.size());
        const std::string_view piece = bytes.substr(0, zero);
        bytes.remove_prefix(std::min(zero + 1, bytes.size()));
        if (piece.size() == 1 && static_cast<unsigned char>(piece[0]) <= words.size()) {
            args.emplace_back(words[static_cast<unsigned char>(piece[0]) - 1]);
        } else {
            if (isPathOutside(piece))
                return 0;
            args.emplace_back(piece);
        }
    }

    const std::string root = fuzz::freshDirectory("tool");
    const fuzz::InDirectory inside(root);
    std::filesystem::create_directories("robot/netmail");
    fuzz::writeFile("robot/keyswap.cfg", configuration);
    fuzz::writeFile("robot/help.txt", "Send OLD,NEW.\n");
    fuzz::writeFile("robot/passwords.lst", "2:5020/1.0 OLD\n");
    fuzz::writeFile("robot/keywarden", "");
    fuzz::writeFile("robot/netmail/3.msg", storedRequest());
    std::filesystem::create_directory("bin");
    fuzz::writeFile("bin/keywarden", ""); // the robot program init links to
    const std::string before = fuzz::treeSnapshot(root);
    const std::set<std::string> messagesBefore = messagesIn(root);

    // What --help alone prints (its text is pinned by the unit tests): every
    // command line that asks for help prints the same.
    static const std::string usage = [&root] {
        fuzz::CapturedToolOutput captured("tool-stdout", "tool-stderr");
        kw::runTool(captured.output, root + "/bin/keywarden-tool", {"--help"});
        return captured.out.text();
    }();
    int code = 0;
    std::string out;
    std::string err;
    {
        fuzz::CapturedToolOutput captured("tool-stdout", "tool-stderr");
        code = kw::runTool(captured.output, root + "/bin/keywarden-tool", args);
        out = captured.out.text();
        err = captured.err.text();
    }
    const bool unchanged = fuzz::treeSnapshot(root) == before;

    FUZZ_CHECK(code == 0 || code == 1 || code == 2 || code == 64);
    const std::string command = args.empty() ? "" : args[0];
    bool help = false;
    for (const std::string& arg : args) {
        if (arg == "--")
            break;
        help = help || arg == "--help" || arg == "-h";
    }
    if (command == "--version") {
        FUZZ_CHECK(code == 0 && err.empty() && unchanged);
        FUZZ_CHECK(out.starts_with("keywarden-tool ") && out.find('\n') == out.size() - 1);
        return 0;
    }
    if (help) {
        FUZZ_CHECK(code == 0 && err.empty() && unchanged && out == usage);
        return 0;
    }
    if (command == "check" || command == "show")
        FUZZ_CHECK(unchanged);
    if (code == 64) {
        FUZZ_CHECK(out.empty() && unchanged && err.starts_with("keywarden-tool: "));
        // A command line that does not parse points to --help (a value the
        // command refuses, such as an address, is named without it).
        const std::string pointer = "\nkeywarden-tool: try 'keywarden-tool --help'\n";
        const bool parseError = err.ends_with(pointer);
        const std::string first = err.substr(0, err.size() - (parseError ? pointer.size() : 1));
        if (command != "init" && command != "check" && command != "show" && command != "request" &&
            command != "edit" && command != "status" && command != "unlock")
            FUZZ_CHECK(parseError && !args.empty()
                           ? first == "keywarden-tool: unknown command '" + command + "'"
                           : first == "keywarden-tool: a command is needed");
        const std::string unknown = "keywarden-tool: " + command + ": unknown option ";
        if (parseError && first.starts_with(unknown)) {
            bool given = false;
            for (const std::string& arg : args)
                given = given || first == unknown + arg;
            FUZZ_CHECK(given);
        }
        return 0;
    }
    if (command == "init" && code == 0)
        checkInitialised(root, args, out);
    if (command == "request" && code == 0) {
        // One new message, with a subject that was given (or the empty
        // standard input's nothing, which is refused).
        std::set<std::string> added;
        for (const std::string& name : messagesIn(root))
            if (!messagesBefore.contains(name))
                added.insert(name);
        FUZZ_CHECK(added.size() == 1);
        kw::CurrentMessage message;
        kw::decodeStoredMessage(fuzz::readFile(*added.begin()), message);
        // The robot reads it as coming from and going to the addresses
        // given, with the subject and names given (or the defaults).
        const auto wasGiven = [&](std::string_view option, auto matches) {
            const std::string withValue = std::string(option) + "=";
            for (std::size_t k = 0; k < args.size(); ++k)
                if ((args[k] == option && k + 1 < args.size() && matches(args[k + 1])) ||
                    (args[k].starts_with(withValue) && matches(args[k].substr(withValue.size()))))
                    return true;
            return false;
        };
        const auto is = [](const kw::ShortText& read) {
            return [read](const std::string& value) { return read == value; };
        };
        const auto isAddress = [](const kw::ShortText& read) {
            return [read](const std::string& value) {
                const auto address = kw::canonicalAddress(value);
                return address && *address == read;
            };
        };
        FUZZ_CHECK(wasGiven("--subject", is(kw::subjectText(message))));
        FUZZ_CHECK(wasGiven("--from", isAddress(kw::senderAddressText(message))));
        FUZZ_CHECK(wasGiven("--to", isAddress(kw::destinationAddressText(message))));
        FUZZ_CHECK(wasGiven("--from-name", is(kw::fromUserNameText(message))) ||
                   kw::fromUserNameText(message) == "Sysop");
        FUZZ_CHECK(wasGiven("--to-name", is(kw::toUserNameText(message))) ||
                   kw::toUserNameText(message) == "Keywarden");
    }
    return 0;
}
