// SPDX-License-Identifier: MIT
#include "tool/tool_command_line.h"

#include "config/config_file.h"
#include "platform/host_checks.h"
#include "platform/paths.h"
#include "tool/check_command.h"
#include "tool/edit_command.h"
#include "tool/init_command.h"
#include "tool/request_command.h"
#include "tool/show_command.h"
#include "tool/status_command.h"
#include "tool/unlock_command.h"

#include <algorithm>
#include <new>
#include <optional>

#ifndef KEYWARDEN_VERSION
// Must be a string literal, since --version joins it to the program name by literal concatenation.
#define KEYWARDEN_VERSION "0"
#endif

namespace kw {

namespace {

constexpr std::string_view usageText =
    "Usage: keywarden-tool COMMAND [ARGUMENTS]\n"
    "\n"
    "Commands:\n"
    "  init [--address ADDR] [--netmail DIR] DIR\n"
    "                 create a robot directory: keyswap.cfg, templates, an empty\n"
    "                 security list and a link to keywarden; never overwrites\n"
    "  check [--mailer-user USER] [--binkd FILE] [--crashmail FILE] [DIR]\n"
    "                 report what a run of the robot in DIR would find, and what\n"
    "                 binkd's and crashmail's files hold against it; exit 0 when\n"
    "                 a run would work, 1 when not, 2 for warnings only\n"
    "  edit [DIR]     edit the security list safely: with the robot's locks held,\n"
    "                 in $VISUAL or $EDITOR (else vi), checked, replaced whole\n"
    "  show [--reveal] [--dir DIR] FILE.msg...\n"
    "                 print stored messages readably; the subject of a request\n"
    "                 to the robot of DIR is masked unless --reveal is given\n"
    "  status [DIR]   show the node at a glance: a run at work, the links, locked-out\n"
    "                 addresses, a reload due, staged answers, waiting requests;\n"
    "                 exit 0 when nothing needs you, 2 when something does\n"
    "  unlock ADDRESS [DIR] | unlock --all [DIR]\n"
    "                 remove an address (or all) from the bad-password tally, so\n"
    "                 that its password changes are judged again\n"
    "  request --from ADDR --to ADDR [--from-name NAME] [--to-name NAME]\n"
    "          [--local] --subject TEXT|- NETMAILDIR\n"
    "                 write a netmail message as a tosser stores one it received;\n"
    "                 with --subject - the subject is read from standard input;\n"
    "                 --local marks it Local, for a link's own netmail directory,\n"
    "                 whose tosser then sends it (never at the robot's node: its\n"
    "                 tosser would send the robot a second copy)\n"
    "\n"
    "  -h, --help     print this text;  --version  print the version\n"
    "\n"
    "DIR defaults to the directory of the keywarden next to keywarden-tool.\n"
    "See keywarden-tool(1).\n";

// The arguments of a command: options with values, flags, and the rest.
struct ParsedArguments {
    // Kept in the order given, repeats included; optionValue settles which one counts.
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> flags;
    std::vector<std::string> operands;
    // Empty after a good parse. Callers test it first, because after an error the lists hold just
    // what came before the bad argument.
    std::string error;
};

// Goes through args once from first; the commands pass 1 to skip their own name. Options and
// operands may be mixed: "show a.msg --dir /r --reveal" gives the operand "a.msg", the option
// "--dir" with "/r" and the flag "--reveal".
ParsedArguments parseArguments(const std::vector<std::string>& args, std::size_t first,
                               const std::vector<std::string_view>& valueOptions,
                               const std::vector<std::string_view>& flagOptions) {
    ParsedArguments parsed;
    bool onlyOperands = false;
    for (std::size_t k = first; k < args.size(); ++k) {
        const std::string& arg = args[k];
        // The test for an empty argument has to come before front(), which is undefined on an
        // empty string. A lone "-" counts as an operand here, and after "--" so does anything that
        // starts with a dash.
        if (onlyOperands || arg == "-" || arg.empty() || arg.front() != '-') {
            parsed.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyOperands = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        // Splits at the first "=", so "--subject=a=b" gives the value "a=b". "--subject=" gives an
        // empty value, which still counts as given and does not take the next argument.
        if (const std::size_t equals = arg.find('='); equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        if (std::find(valueOptions.begin(), valueOptions.end(), name) != valueOptions.end()) {
            if (!value) {
                if (k + 1 >= args.size()) {
                    parsed.error = "option " + name + " needs a value";
                    return parsed;
                }
                // The next argument is taken whatever it looks like, which is how "--subject -"
                // gets its "-". Moving k on keeps the loop from reading the value again as an
                // operand.
                value = args[++k];
            }
            parsed.options.emplace_back(name, *value);
        } else if (!value &&
                   std::find(flagOptions.begin(), flagOptions.end(), name) != flagOptions.end()) {
            parsed.flags.push_back(name);
        } else {
            // A flag written with a value, such as "--reveal=yes", ends up here too.
            parsed.error = "unknown option " + arg;
            return parsed;
        }
    }
    return parsed;
}

// Runs through the whole list so that the last of several equal options wins. An absent option
// gives nullopt, which callers can tell from an option given with an empty value.
std::optional<std::string> optionValue(const ParsedArguments& parsed, std::string_view name) {
    std::optional<std::string> value;
    for (const auto& [option, given] : parsed.options)
        if (option == name)
            value = given;
    return value;
}

bool hasFlag(const ParsedArguments& parsed, std::string_view name) {
    return std::find(parsed.flags.begin(), parsed.flags.end(), name) != parsed.flags.end();
}

// Returns the exit code so that a command can complain and leave in one return statement.
int usageError(ToolOutput& output, const std::string& complaint) {
    complain(output, complaint);
    complain(output, "try 'keywarden-tool --help'");
    return toolExit::usageError;
}

// Looks at the raw arguments before a command parses them. It stops at "--", so "show -- --help"
// treats "--help" as a file name.
bool asksForHelp(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--")
            return false;
        if (arg == "--help" || arg == "-h")
            return true;
    }
    return false;
}

// The directory of the keywarden next to the tool: the tool's own directory.
std::string defaultRobotDir(const std::string& ownPath) {
    return programDirectory(ownPath);
}

// The robot addresses of the configuration in robotDir, when it can be read.
std::optional<RobotAkaTable> robotAddressesIn(const std::string& robotDir) {
    try {
        Settings settings;
        RobotAkaTable robotAkas;
        readConfigFile(robotProgramDirectory(robotDir), settings, robotAkas);
        return robotAkas;
    } catch (const RuntimeFailure&) {
        return std::nullopt;
    }
}

int initCommand(ToolOutput& output, const std::string& ownPath,
                const std::vector<std::string>& args) {
    const ParsedArguments parsed = parseArguments(args, 1, {"--address", "--netmail"}, {});
    if (!parsed.error.empty())
        return usageError(output, "init: " + parsed.error);
    if (parsed.operands.size() != 1)
        return usageError(output, "init: give one robot directory");
    InitOptions options;
    options.robotDir = parsed.operands[0];
    options.netmailDir = optionValue(parsed, "--netmail").value_or("");
    options.robotAddress = optionValue(parsed, "--address").value_or("");
    const auto realTool = realPathOf(ownPath);
    options.robotProgram = programDirectory(realTool.value_or(ownPath)) + "keywarden";
    return initRobotDirectory(output, options);
}

// The robot directory a command names, made absolute; by default the
// directory of the keywarden next to the tool.
std::string robotDirOperand(const std::string& ownPath, const ParsedArguments& parsed) {
    std::string dir = parsed.operands.empty() ? defaultRobotDir(ownPath) : parsed.operands[0];
    // With the working directory "/home/x", "robot" becomes "/home/x/robot". An empty name is left
    // empty.
    if (!dir.empty() && dir.front() != '/')
        dir = workingDirectory() + "/" + dir;
    return dir;
}

int checkCommandLine(ToolOutput& output, const std::string& ownPath,
                     const std::vector<std::string>& args) {
    const ParsedArguments parsed =
        parseArguments(args, 1, {"--mailer-user", "--binkd", "--crashmail"}, {});
    if (!parsed.error.empty())
        return usageError(output, "check: " + parsed.error);
    if (parsed.operands.size() > 1)
        return usageError(output, "check: give at most one robot directory");
    NeighbourFiles neighbours;
    neighbours.binkdConfig = optionValue(parsed, "--binkd").value_or("");
    neighbours.crashmailPrefs = optionValue(parsed, "--crashmail").value_or("");
    return checkCommand(output, robotDirOperand(ownPath, parsed),
                        optionValue(parsed, "--mailer-user").value_or(""), neighbours);
}

int editCommandLine(ToolOutput& output, const std::string& ownPath,
                    const std::vector<std::string>& args) {
    // With no options declared, a dash argument other than "-" is refused unless it follows "--".
    const ParsedArguments parsed = parseArguments(args, 1, {}, {});
    if (!parsed.error.empty())
        return usageError(output, "edit: " + parsed.error);
    if (parsed.operands.size() > 1)
        return usageError(output, "edit: give at most one robot directory");
    return editList(output, robotDirOperand(ownPath, parsed));
}

int statusCommandLine(ToolOutput& output, const std::string& ownPath,
                      const std::vector<std::string>& args) {
    const ParsedArguments parsed = parseArguments(args, 1, {}, {});
    if (!parsed.error.empty())
        return usageError(output, "status: " + parsed.error);
    if (parsed.operands.size() > 1)
        return usageError(output, "status: give at most one robot directory");
    return statusCommand(output, robotDirOperand(ownPath, parsed));
}

int unlockCommandLine(ToolOutput& output, const std::string& ownPath,
                      const std::vector<std::string>& args) {
    ParsedArguments parsed = parseArguments(args, 1, {}, {"--all"});
    if (!parsed.error.empty())
        return usageError(output, "unlock: " + parsed.error);
    const bool all = hasFlag(parsed, "--all");
    std::string address;
    if (!all) {
        if (parsed.operands.empty())
            return usageError(output, "unlock: give an address, or --all");
        address = parsed.operands.front();
        parsed.operands.erase(parsed.operands.begin());
    }
    if (parsed.operands.size() > 1)
        return usageError(output, "unlock: give at most one robot directory");
    return unlockCommand(output, robotDirOperand(ownPath, parsed), address, all);
}

int showCommand(ToolOutput& output, const std::string& ownPath,
                const std::vector<std::string>& args) {
    const ParsedArguments parsed = parseArguments(args, 1, {"--dir"}, {"--reveal"});
    if (!parsed.error.empty())
        return usageError(output, "show: " + parsed.error);
    if (parsed.operands.empty())
        return usageError(output, "show: give one or more stored message files");
    ShowOptions options;
    options.reveal = hasFlag(parsed, "--reveal");
    const auto dir = optionValue(parsed, "--dir");
    // Without --dir, an unreadable configuration is no error: robotKnown stays false and
    // showMessages masks the subjects. A directory the user named must be readable, or the command
    // stops before showing anything.
    if (const auto akas = robotAddressesIn(dir.value_or(defaultRobotDir(ownPath)))) {
        options.robotKnown = true;
        options.robotAkas = *akas;
    } else if (dir) {
        complain(output, "show: no keyswap.cfg can be read in " + *dir);
        return toolExit::failed;
    }
    return showMessages(output, parsed.operands, options);
}

int requestCommand(ToolOutput& output, const std::vector<std::string>& args) {
    const ParsedArguments parsed = parseArguments(
        args, 1, {"--from", "--to", "--from-name", "--to-name", "--subject"}, {"--local"});
    if (!parsed.error.empty())
        return usageError(output, "request: " + parsed.error);
    RequestOptions options;
    const auto from = optionValue(parsed, "--from");
    const auto to = optionValue(parsed, "--to");
    const auto subject = optionValue(parsed, "--subject");
    if (!from || !to || !subject)
        return usageError(output, "request: --from, --to and --subject are needed");
    if (parsed.operands.size() != 1)
        return usageError(output, "request: give one netmail directory");
    options.from = *from;
    options.to = *to;
    options.subject = *subject;
    options.fromName = optionValue(parsed, "--from-name").value_or(options.fromName);
    options.toName = optionValue(parsed, "--to-name").value_or(options.toName);
    options.netmailDir = parsed.operands[0];
    options.local = hasFlag(parsed, "--local");
    return writeRequest(output, options);
}

} // namespace

int runTool(ToolOutput& output, const std::string& ownPath, const std::vector<std::string>& args) {
    try {
        if (args.empty())
            return usageError(output, "a command is needed");
        const std::string& command = args[0];
        if (command == "--version") {
            say(output, "keywarden-tool " KEYWARDEN_VERSION);
            return toolExit::ok;
        }
        if (asksForHelp(args)) {
            writeConsole(output.out, usageText);
            return toolExit::ok;
        }
        if (command == "init")
            return initCommand(output, ownPath, args);
        if (command == "check")
            return checkCommandLine(output, ownPath, args);
        if (command == "edit")
            return editCommandLine(output, ownPath, args);
        if (command == "show")
            return showCommand(output, ownPath, args);
        if (command == "status")
            return statusCommandLine(output, ownPath, args);
        if (command == "unlock")
            return unlockCommandLine(output, ownPath, args);
        if (command == "request")
            return requestCommand(output, args);
        return usageError(output, "unknown command '" + command + "'");
    } catch (const RuntimeFailure& failure) {
        complain(output, failureText(failure));
        return toolExit::failed;
    } catch (const std::bad_alloc&) {
        complain(output, "memory exhausted (runtime error 203)");
        return toolExit::failed;
    } catch (const std::exception& unexpected) {
        complain(output, std::string("unexpected failure: ") + unexpected.what());
        return toolExit::failed;
    }
}

} // namespace kw
