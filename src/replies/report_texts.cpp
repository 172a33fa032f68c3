#include "replies/report_texts.h"

namespace kw {

std::string shownText(const ShortText& text) {
    std::string shown = text.str();
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 32)
            c = '?';
    return shown;
}

} // namespace kw
