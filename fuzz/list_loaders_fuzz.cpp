// SPDX-License-Identifier: MIT
// Both list loaders on any bytes: no entry is wider than its fields, and
// loading the same bytes again gives the same entries. (The table keeps
// every entry of a list; it has no room limit.)

#include "fuzz_check.h"
#include "security/list_layouts.h"

#include <cstdint>
#include <string_view>

namespace {

void checkTable(const kw::SecurityTable& table) {
    for (const kw::SecurityEntry& entry : table.entries) {
        FUZZ_CHECK(entry.address.size() <= 20);
        FUZZ_CHECK(entry.password.size() <= 20);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    kw::SecurityTable plain;
    const std::size_t lines = kw::loadPlainEntries(bytes, plain);
    FUZZ_CHECK(lines <= size + 1);
    checkTable(plain);
    kw::SecurityTable block;
    kw::loadBlockEntries(bytes, block);
    checkTable(block);
    kw::SecurityTable again;
    kw::loadPlainEntries(bytes, again);
    kw::loadBlockEntries(bytes, again);
    FUZZ_CHECK(again.entries.size() == plain.entries.size() + block.entries.size());
    return 0;
}
