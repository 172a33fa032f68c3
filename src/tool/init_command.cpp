#include "tool/init_command.h"

#include "platform/files.h"
#include "text/text_helpers.h"
#include "text/text_lines.h"
#include "tool/address_text.h"
#include "tool/host_checks.h"
#include "tool/init_texts.h"

#include <cerrno>
#include <tuple>
#include <vector>

namespace kw {

namespace {

constexpr std::string_view exampleRobotAddress = "2:5020/9.1";

std::string absolutePath(const std::string& path) {
    return withoutTrailingSeparators(
        !path.empty() && path.front() == '/' ? path : workingDirectory() + "/" + path);
}

// Why a path cannot be a value of keyswap.cfg as the robot reads it back:
// the robot reads a line of at most 255 characters, trims blanks and
// control characters from both ends of a value, and a line end or 0x1A
// inside it would end its line or the file. Empty when it can; room is what
// the longest line holding the path leaves for it.
std::string unwritableInConfiguration(const std::string& path, std::size_t room) {
    if (path.find_first_of(std::string("\r\n") + endOfText) != std::string::npos)
        return "it holds a line end or the byte 0x1A";
    if (!path.empty() && isBlankOrControl(path.back()))
        return "it ends with a blank or control character, which the robot trims away";
    if (path.size() > room)
        return "it is longer than " + std::to_string(room) + " characters";
    return "";
}

struct NewFile {
    std::string path;
    std::string bytes;
    mode_t permissions;
};

void writeNewFile(const NewFile& file) {
    OutputFile output = createNewFile(file.path, file.permissions);
    writeBytes(output, file.bytes);
    closeFile(output);
}

} // namespace

int initRobotDirectory(ToolOutput& output, const InitOptions& options) {
    const std::string robotDir = absolutePath(options.robotDir);
    const bool defaultNetmail = options.netmailDir.empty();
    const std::string netmailDir =
        defaultNetmail ? robotDir + "/netmail" : absolutePath(options.netmailDir);
    const std::string typedAddress =
        options.robotAddress.empty() ? std::string(exampleRobotAddress) : options.robotAddress;
    const auto address = canonicalAddress(typedAddress);
    if (!address) {
        complain(output,
                 "init: --address '" + typedAddress + "' is not an address like 2:5020/9.1");
        return toolExit::usageError;
    }
    // "PASSWORD=DIR/passwords.lst", "LOG=DIR/keywarden.log", "NETMAIL=DIR".
    for (const auto& [what, path, room] : {std::tuple<const char*, const std::string&, std::size_t>{
                                               "the robot directory", robotDir, 255 - 23},
                                           {"the netmail directory", netmailDir, 255 - 8}})
        if (const std::string why = unwritableInConfiguration(path, room); !why.empty()) {
            complain(output, "init: " + std::string(what) + " '" + path +
                                 "' cannot be written into keyswap.cfg: " + why);
            return toolExit::usageError;
        }
    const auto program = realPathOf(options.robotProgram);
    if (!program) {
        complain(output, "init: the robot program " + options.robotProgram +
                             " was not found; install keywarden next to keywarden-tool");
        return toolExit::failed;
    }

    if (nameIsTaken(robotDir) && !fileStatus(robotDir).directory) {
        complain(output, "init: " + robotDir + " exists and is no directory");
        return toolExit::failed;
    }

    std::vector<NewFile> files;
    files.push_back({robotDir + "/keyswap.cfg",
                     initialConfiguration(robotDir, netmailDir, address->str()), 0644});
    for (const TemplateFile& file : initialTemplates)
        files.push_back({robotDir + "/" + std::string(file.name), std::string(file.text), 0644});
    // Only the robot and the mailer need the passwords.
    files.push_back({robotDir + "/passwords.lst", std::string(initialSecurityList), 0600});
    const std::string link = robotDir + "/keywarden";

    std::vector<std::string> taken;
    for (const NewFile& file : files)
        if (nameIsTaken(file.path))
            taken.push_back(file.path);
    if (nameIsTaken(link))
        taken.push_back(link);
    if (!taken.empty()) {
        for (const std::string& path : taken)
            complain(output, "init: " + path + " exists");
        complain(output, "init: nothing written; init never overwrites a file");
        return toolExit::failed;
    }

    const bool netmailMissing = !nameIsTaken(netmailDir);
    if (!netmailMissing && !fileStatus(netmailDir).directory) {
        complain(output,
                 "init: the netmail directory " + netmailDir + " exists and is no directory");
        return toolExit::failed;
    }
    if (!makeDirectories(robotDir, 0755) || !makeDirectories(netmailDir, 0755)) {
        complain(output, "init: cannot create " +
                             (fileStatus(robotDir).directory ? netmailDir : robotDir) + ": " +
                             systemErrorText(errno));
        return toolExit::failed;
    }
    try {
        for (const NewFile& file : files) {
            writeNewFile(file);
            say(output, "created " + file.path);
        }
    } catch (const RuntimeFailure& failure) {
        complain(output, "init: " + failureText(failure));
        return toolExit::failed;
    }
    if (!makeSymbolicLink(*program, link)) {
        complain(output,
                 "init: cannot link " + link + " to " + *program + ": " + systemErrorText(errno));
        return toolExit::failed;
    }
    say(output, "created " + link + " -> " + *program);
    if (netmailMissing)
        say(output, "created " + netmailDir +
                        (defaultNetmail ? " (the netmail directory; point NETMAIL at your tosser's)"
                                        : " (the netmail directory, missing until now)"));
    say(output, "Next: edit " + robotDir + "/keyswap.cfg (NETMAIL, ROBOT_ADDRESS " +
                    address->str() + "), add your links with: keywarden-tool edit " + robotDir +
                    ", then run: keywarden-tool check " + robotDir);
    return toolExit::ok;
}

} // namespace kw
