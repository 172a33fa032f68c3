// SPDX-License-Identifier: MIT
#include "tool/tool_output.h"

namespace kw {

namespace {

// Numbers without a case read "failed"; failureText adds the number itself, so they can still be
// told apart.
std::string_view meaningOf(int number) {
    switch (number) {
    case errorNumber::fileNotFound:
        return "file not found";
    case errorNumber::pathNotFound:
        return "path not found";
    case errorNumber::tooManyOpenFiles:
        return "too many open files";
    case errorNumber::accessDenied:
        return "access denied";
    case errorNumber::readShort:
        return "read fewer bytes than asked for";
    case errorNumber::writeFailed:
        return "write failed";
    case errorNumber::outOfMemory:
        return "memory exhausted";
    default:
        return "failed";
    }
}

} // namespace

void say(ToolOutput& output, std::string_view line) {
    std::string text(line);
    text += '\n';
    writeConsole(output.out, text);
}

void complain(ToolOutput& output, std::string_view line) {
    std::string text = "keywarden-tool: ";
    text += line;
    text += '\n';
    try {
        writeConsole(output.err, text);
    } catch (const RuntimeFailure&) {
        // Standard error itself failed; the exit code still tells.
    }
}

std::string failureText(const RuntimeFailure& failure) {
    std::string text = "cannot ";
    // The location follows "cannot", so it has to read as a verb phrase, such as "open /x.msg".
    text += failure.location;
    text += ": ";
    text += meaningOf(failure.number);
    text += " (runtime error " + std::to_string(failure.number) + ")";
    return text;
}

} // namespace kw
