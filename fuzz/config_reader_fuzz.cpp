// The configuration reader on any bytes: the robot address table stays
// within its room and every robot address carries a point part.

#include "config/config_file.h"
#include "fuzz_check.h"
#include "text/text_helpers.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    kw::Settings settings;
    kw::RobotAkaTable robotAkas;
    const std::int32_t lines = kw::applyConfigText(bytes, settings, robotAkas);
    FUZZ_CHECK(lines >= 0);
    FUZZ_CHECK(robotAkas.entries.size() <= kw::RobotAkaTable::room);
    // ".0" is added to an address without a point part; the field keeps 20
    // characters, so only a longer one can lose it.
    for (const kw::RobotAka& aka : robotAkas.entries)
        FUZZ_CHECK(kw::findChar(aka.address, '.') != std::string::npos || aka.address.size() == 20);
    FUZZ_CHECK(!settings.netmailDir.empty() &&
               settings.netmailDir.at(settings.netmailDir.size() - 1) == '/');
    return 0;
}
