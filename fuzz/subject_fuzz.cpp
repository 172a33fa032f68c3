// SPDX-License-Identifier: MIT
// Subject parsing and request recognition on any text: the passwords are the
// trimmed subject split at its first comma, "%HELP" is recognised in any
// letter case only, and a new password the list cannot hold back is never
// taken.

#include "fuzz_check.h"
#include "replies/request_decision.h"
#include "text/text_helpers.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // First byte: where the subject ends and the stored password begins.
    const std::size_t split = size == 0 ? 0 : 1 + data[0] % size;
    const kw::ShortText subject(bytes.substr(size == 0 ? 0 : 1, split > 0 ? split - 1 : 0));
    const kw::ShortText stored(bytes.substr(split));

    const kw::Passwords passwords = kw::passwordsFromSubject(subject);
    const kw::ShortText trimmed = kw::trimText(subject);
    if (passwords.hadComma)
        FUZZ_CHECK(passwords.oldPassword + "," + passwords.newPassword == trimmed);
    else
        FUZZ_CHECK(passwords.oldPassword.empty() && passwords.newPassword == trimmed);
    FUZZ_CHECK(kw::isHelpRequest(subject) == (kw::upperText(subject) == "%HELP"));

    if (kw::isAcceptableNewPassword(passwords.newPassword)) {
        const kw::ShortText kept = kw::passwordToStore(passwords.newPassword);
        FUZZ_CHECK(!kept.empty() && kept.size() <= kw::longestPassword);
        for (const char c : kept.view())
            FUZZ_CHECK(static_cast<unsigned char>(c) > ' ');
    }
    if (kw::isCarriedOutChange(passwords, stored))
        FUZZ_CHECK(passwords.hadComma && kw::isAcceptableNewPassword(passwords.newPassword));

    kw::RobotAkaTable robotAkas;
    robotAkas.entries.push_back({"2", "2:5020/9.0"});
    FUZZ_CHECK(kw::isAddressedToRobot(stored, robotAkas) == (stored == "2:5020/9.0"));
    return 0;
}
