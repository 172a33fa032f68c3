#pragma once

#include <string>
#include <string_view>

namespace kw {

// The files init writes into a new robot directory.

// A commented keyswap.cfg that explains every key, naming the given
// directory, netmail directory and robot address.
std::string initialConfiguration(const std::string& robotDir, const std::string& netmailDir,
                                 const std::string& robotAddress);

struct TemplateFile {
    std::string_view name;
    std::string_view text;
};
// The five templates: help, password changed, unlisted address, bad
// password, new node.
extern const TemplateFile initialTemplates[5];

// The security list: a comment line, no entry yet.
extern const std::string_view initialSecurityList;

} // namespace kw
