/*
 * Makes message text printable, replacing control bytes one for one so its length stays.
 */
#include "replies/report_texts.h"

#include "text/text_helpers.h"

namespace kw {

std::string shownText(const ShortText& text) {
    std::string shown = text.str();
    for (char& c : shown)
        if (isControlByte(c))
            c = '?';
    return shown;
}

} // namespace kw
