#pragma once

#include <bitset>
#include <string_view>

namespace kw {

// A set of byte values, used as the delimiter set of word extraction.
struct CharSet {
    std::bitset<256> members;

    static CharSet of(std::string_view chars) {
        CharSet set;
        for (char c : chars)
            set.members.set(static_cast<unsigned char>(c));
        return set;
    }
    bool contains(unsigned char c) const { return members.test(c); }
};

} // namespace kw
