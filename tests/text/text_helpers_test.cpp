#include "text/text_helpers.h"

#include <gtest/gtest.h>

TEST(TextHelpers, Placeholder) { EXPECT_EQ(kw::trimText(" a ").str(), "a"); }
