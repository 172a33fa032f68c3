/*
 * Compares and vets passwords by the form in which the security list stores them.
 */
#include "replies/password_rules.h"

#include "text/text_helpers.h"

namespace kw {

bool oldPasswordMatches(const ShortText& storedPassword, const ShortText& oldPassword) {
    if (storedPassword.empty() || storedPassword == noPassword)
        return false;
    return upperText(storedPassword) == upperText(oldPassword);
}

bool isAcceptableNewPassword(const ShortText& received) {
    if (holdsControlByte(received.view()))
        return false;
    // The limits apply to the trimmed text: " abc " passes as "abc", while "a b" fails. Control
    // bytes are looked for before trimming, at the ends too.
    const ShortText stored = passwordToStore(received);
    return !stored.empty() && stored != noPassword && stored.size() <= longestPassword &&
           findChar(stored, ' ') == std::string::npos;
}

ShortText passwordToStore(const ShortText& received) {
    return trimText(received);
}

} // namespace kw
