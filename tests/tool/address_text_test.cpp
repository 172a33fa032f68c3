// SPDX-License-Identifier: MIT
#include "tool/address_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

// Checks that typed addresses reach one spelling: a missing point becomes .0, leading zeros go,
// and each part may run from 0 to 65535. Anything else, such as a domain, a sign, a space or a
// fifth part, gives no address at all.
TEST(AddressText, TypedAddressesBecomeTheTextsTheRobotCompares) {
    struct Case {
        std::string typed;
        std::optional<std::string> canonical;
    };
    const Case cases[] = {
        {"2:5020/9", "2:5020/9.0"},
        {"2:5020/9.1", "2:5020/9.1"},
        {"2:5020/9.0", "2:5020/9.0"},
        {"02:05020/009.01", "2:5020/9.1"},
        {"0:0/0", "0:0/0.0"},
        {"65535:65535/65535.65535", "65535:65535/65535.65535"},
        {"2:5020/65536", std::nullopt},
        {"2:5020", std::nullopt},
        {"5020/9", std::nullopt},
        {"2:5020/9.", std::nullopt},
        {"2:5020/9.1.2", std::nullopt},
        {"2:5020/9@fidonet", std::nullopt},
        {" 2:5020/9", std::nullopt},
        {"2:-5020/9", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = kw::canonicalAddress(c.typed);
        // Both sides must agree that there is a value before either is dereferenced.
        ASSERT_EQ(got.has_value(), c.canonical.has_value()) << c.typed;
        if (got) {
            EXPECT_EQ(got->str(), *c.canonical) << c.typed;
        }
    }
    EXPECT_TRUE(kw::isPointZero(kw::ShortText("2:5020/9.0")));
    // Point 10 also ends in a 0, so looking at the last character alone would be wrong.
    EXPECT_FALSE(kw::isPointZero(kw::ShortText("2:5020/9.10")));
}
