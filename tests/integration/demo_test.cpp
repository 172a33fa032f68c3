// SPDX-License-Identifier: MIT
// The demo (cmake --workflow --preset demo) as a person at a terminal sees
// it: cmake/run_demo.cmake run on the sample node with the real programs.

#include "support/command_run.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct DemoCase {
    const char* locale;
    bool utf8;
};

// GoogleTest finds PrintTo through the namespace of DemoCase, so the two must stay together;
// without it a failing case is printed as raw bytes.
void PrintTo(const DemoCase& demoCase, std::ostream* out) {
    *out << "LC_ALL=" << demoCase.locale;
}

class Demo : public testing::TestWithParam<DemoCase> {};

// Runs the whole demo once per locale, in a scratch directory of its own, and then searches the
// captured text for fragments.
TEST_P(Demo, ShowsTheRunsInTheConsolesCharactersAndTheNetmailOneFileALine) {
    kwtest::ScratchDir scratch;
    kwtest::CommandSetup setup;
    setup.env = {{"LC_ALL", GetParam().locale}};
    const auto demo = kwtest::runCommand(
        {KEYWARDEN_CMAKE, "-DSAMPLE_DIR=" KEYWARDEN_SAMPLE_DIR, "-DDEMO_DIR=" + scratch / "demo",
         "-DROBOT=" KEYWARDEN_BINARY, "-DTOOL=" KEYWARDEN_TOOL_BINARY, "-P", KEYWARDEN_DEMO_SCRIPT},
        setup);
    // ASSERT ends the test here, since the searches below mean nothing for a demo that failed.
    ASSERT_EQ(demo.exitCode, 0) << demo.err;
    // The demo writes with message(): everything is on standard error.
    const std::string& shown = demo.err;
    // Outside UTF-8 each sign is expected as one single byte.
    const std::string block = GetParam().utf8 ? kwtest::utf8Block : std::string("\xFE");
    const std::string rule = GetParam().utf8 ? kwtest::utf8Rule : std::string("\xC4");
    EXPECT_TRUE(holds(shown, " " + block + " Reading Netmail:\n")) << shown;
    EXPECT_TRUE(holds(shown, "  " + block + " Message deleted\n")) << shown;
    EXPECT_TRUE(holds(shown, rule + rule + rule + "\n")) << shown;
    // Guards against output that mixes both forms, which the positive searches would let through.
    if (GetParam().utf8) {
        EXPECT_FALSE(holds(shown, "\xFE")) << shown;
        EXPECT_FALSE(holds(shown, "\xC4")) << shown;
    }
    // One unbroken string checks that no other file is listed and that 10 follows 9, which sorting
    // by text would not give.
    EXPECT_TRUE(holds(shown, "==== Netmail now holds:\n  6.msg\n  7.msg\n  8.msg\n  9.msg\n"
                             "  10.msg\n  11.msg\n==== Log: "))
        << shown;
    EXPECT_TRUE(holds(shown, "To:         Ivan Petrov, 2:5020/1.0\n")) << shown;
}

INSTANTIATE_TEST_SUITE_P(Locales, Demo,
                         testing::Values(DemoCase{"C.UTF-8", true}, DemoCase{"C", false}),
                         [](const auto& param) { return param.param.utf8 ? "Utf8" : "Bytes"; });

} // namespace
