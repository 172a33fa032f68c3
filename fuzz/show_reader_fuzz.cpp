// SPDX-License-Identifier: MIT
// keywarden-tool show on any stored message file. Properties: a file shorter
// than a header is refused (exit 1, nothing on standard output), any other
// is shown (exit 0) in the fixed layout (file, From, To, Subject, Date,
// Attributes, Header, the kludges, the body between two rules); no control
// byte but tab reaches the terminal; a request's subject is masked unless
// --reveal is given (and every subject when no robot configuration is
// known); and show changes no file.
//
// Input: a byte of flags (bit 0 --reveal, bit 1 a robot configuration
// known, for 2:5020/9.0), then the file's bytes.

#include "fuzz_check.h"
#include "fuzz_scratch.h"
#include "msgstore/current_message.h"
#include "msgstore/message_header.h"
#include "msgstore/stored_message_reader.h"
#include "replies/request_decision.h"
#include "report/report.h"
#include "tool/show_command.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        FUZZ_CHECK(end != std::string_view::npos); // every line is ended
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::string dir = fuzz::freshDirectory("show");
    const std::string path = dir + "/12.msg";
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    fuzz::writeFile(path, bytes);

    kw::ShowOptions options;
    options.reveal = (data[0] & 1) != 0;
    options.robotKnown = (data[0] & 2) != 0;
    if (options.robotKnown)
        options.robotAkas.entries.push_back({"2", "2:5020/9.0"});
    const std::string before = fuzz::treeSnapshot(dir);
    int code = 0;
    std::string out;
    std::string err;
    {
        fuzz::CapturedToolOutput captured("stdout", "stderr");
        code = kw::showMessages(captured.output, {path}, options);
        out = captured.out.text();
        err = captured.err.text();
    }
    FUZZ_CHECK(fuzz::treeSnapshot(dir) == before);

    if (bytes.size() < kw::headerSize) {
        FUZZ_CHECK(code == 1 && out.empty());
        FUZZ_CHECK(err.starts_with("keywarden-tool: " + path + ": not a stored message"));
        return 0;
    }
    FUZZ_CHECK(code == 0 && err.empty());
    for (const char c : out)
        FUZZ_CHECK(static_cast<unsigned char>(c) >= ' ' || c == '\t' || c == '\n');

    const std::vector<std::string_view> lines = linesOf(out);
    const std::string rule = kw::repeated(kw::lineDrawing, 40);
    FUZZ_CHECK(lines.size() >= 9);
    FUZZ_CHECK(lines[0] == kw::stepText(path));
    const char* const labels[] = {"From:", "To:", "Subject:", "Date:", "Attributes:", "Header:"};
    for (std::size_t k = 0; k < 6; ++k)
        FUZZ_CHECK(lines[1 + k].starts_with(labels[k]));
    std::size_t at = 7;
    if (lines[at] == "Kludges:") {
        ++at;
        while (at < lines.size() && lines[at].starts_with("  ^A"))
            ++at;
    }
    FUZZ_CHECK(at < lines.size() && lines[at] == rule);
    FUZZ_CHECK(lines.size() >= at + 2 && lines.back() == rule);

    // The subject of a request stays masked.
    kw::CurrentMessage message;
    kw::decodeStoredMessage(bytes, message);
    const bool request =
        !options.robotKnown ||
        (kw::isAddressedToRobot(kw::destinationAddressText(message), options.robotAkas) &&
         !kw::isHelpRequest(kw::subjectText(message)));
    if (!options.reveal && request) {
        std::string masked = "Subject:    ";
        masked += kw::passwordMask;
        masked += " (";
        FUZZ_CHECK(lines[3].starts_with(masked));
    }
    return 0;
}
