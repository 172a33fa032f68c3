#include "security/list_layouts.h"

#include "security/list_rewrites.h"
#include "security/security_list_loading.h"

#include <cstdlib>

namespace kw {

std::string loadListEntries(SecurityListLayout layout, std::string_view listBytes,
                            SecurityTable& table) {
    switch (layout) {
    case SecurityListLayout::Plain: {
        // Appended, not "(" + string: GCC 12 warns falsely (-Wrestrict) on that at -O3.
        std::string report = "(";
        report += std::to_string(loadPlainEntries(listBytes, table));
        report += " lines) - Ok";
        return report;
    }
    case SecurityListLayout::Block:
        loadBlockEntries(listBytes, table);
        return " Ok";
    }
    std::abort(); // not a layout
}

std::string listWithChange(SecurityListLayout layout, std::string_view listBytes,
                           const ShortText& senderAddress, const ShortText& newPassword) {
    switch (layout) {
    case SecurityListLayout::Plain:
        return plainListWithChange(listBytes, senderAddress, newPassword);
    case SecurityListLayout::Block:
        return blockListWithChange(listBytes, senderAddress, newPassword);
    }
    std::abort(); // not a layout
}

std::string listWithNewNode(SecurityListLayout layout, std::string_view listBytes,
                            const ShortText& senderAddress, const ShortText& newPassword) {
    switch (layout) {
    case SecurityListLayout::Plain:
        return plainListWithNewNode(listBytes, senderAddress, newPassword);
    case SecurityListLayout::Block:
        return blockListWithNewNode(listBytes, senderAddress, newPassword);
    }
    std::abort(); // not a layout
}

} // namespace kw
