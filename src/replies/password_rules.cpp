#include "replies/password_rules.h"

#include "replies/report_texts.h"
#include "text/text_helpers.h"

namespace kw {

bool isAcceptableNewPassword(const ShortText& received) {
    if (holdsControlByte(received))
        return false;
    const ShortText stored = passwordToStore(received);
    return !stored.empty() && stored.size() <= longestPassword &&
           findChar(stored, ' ') == std::string::npos;
}

ShortText passwordToStore(const ShortText& received) {
    return trimText(received);
}

} // namespace kw
