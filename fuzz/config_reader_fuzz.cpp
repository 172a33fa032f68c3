// SPDX-License-Identifier: MIT
// The configuration reader on any bytes: the robot address table stays
// within its room, every robot address carries a point part and the lines
// that are neither blank nor comments come in order, each keeping at most
// what the file held.

#include "config/config_file.h"
#include "fuzz_check.h"
#include "text/text_helpers.h"

#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    kw::Settings settings;
    kw::RobotAkaTable robotAkas;
    std::vector<kw::ConfigLine> lines;
    const std::int32_t lineCount = kw::applyConfigText(bytes, settings, robotAkas, &lines);
    FUZZ_CHECK(lineCount >= 0);
    std::int32_t previous = 0;
    for (const kw::ConfigLine& line : lines) {
        FUZZ_CHECK(line.lineNumber > previous && line.lineNumber <= lineCount);
        FUZZ_CHECK(!line.line.empty() && line.line.size() <= line.length);
        previous = line.lineNumber;
    }
    FUZZ_CHECK(robotAkas.entries.size() <= kw::RobotAkaTable::room);
    // ".0" is added to an address without a point part; the field keeps 20
    // characters, so only a longer one can lose it.
    for (const kw::RobotAka& aka : robotAkas.entries)
        FUZZ_CHECK(kw::findChar(aka.address, '.') != std::string::npos || aka.address.size() == 20);
    // A NETMAIL that is given ends in "/"; one that is not stays empty.
    FUZZ_CHECK(settings.netmailDir.empty() ||
               settings.netmailDir.at(settings.netmailDir.size() - 1) == '/');
    return 0;
}
