// SPDX-License-Identifier: MIT
// The robot's command line, any arguments (the input cut at zero bytes):
// the robot runs only without arguments or with --quiet alone; --help, -h
// and --version alone print the usage or the version on standard output and
// nothing else; every other command line is a usage error (64) that prints nothing on standard
// output and names, byte for byte, the argument it could not take.

#include "fuzz_check.h"
#include "fuzz_scratch.h"
#include "run/command_line.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

struct Answered {
    int code = 0;
    std::string out;
    std::string err;
};

// answerCommandLine with standard output and error going to files.
Answered answerCaptured(kw::CommandLineRequest request, int argc, const char* const* argv) {
    fuzz::CapturedOutput out("stdout");
    fuzz::CapturedOutput err("stderr");
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = ::dup(1);
    const int savedErr = ::dup(2);
    FUZZ_CHECK(savedOut >= 0 && savedErr >= 0);
    ::dup2(out.fd, 1);
    ::dup2(err.fd, 2);
    Answered answered;
    answered.code = kw::answerCommandLine(request, argc, argv);
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    ::close(savedOut);
    ::close(savedErr);
    answered.out = out.text();
    answered.err = err.text();
    return answered;
}

// What --help alone prints (its text is pinned by the unit tests): every
// other way of asking for the usage prints the same.
const std::string& usage() {
    static const std::string text = [] {
        const char* const argv[] = {"keywarden", "--help", nullptr};
        return answerCaptured(kw::CommandLineRequest::Help, 2, argv).out;
    }();
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args{"keywarden"};
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    while (!bytes.empty() && args.size() < 16) {
        const std::size_t zero = std::min(bytes.find('\0'), bytes.size());
        args.emplace_back(bytes.substr(0, zero));
        bytes.remove_prefix(std::min(zero + 1, bytes.size()));
    }
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(args.size());

    const kw::CommandLineRequest request = kw::commandLineRequest(argc, argv.data());
    const bool alone = argc == 2;
    FUZZ_CHECK((request == kw::CommandLineRequest::Run) == (argc == 1));
    FUZZ_CHECK((request == kw::CommandLineRequest::QuietRun) == (alone && args[1] == "--quiet"));
    if (request == kw::CommandLineRequest::Run || request == kw::CommandLineRequest::QuietRun)
        return 0;
    const Answered answered = answerCaptured(request, argc, argv.data());
    const auto isOption = [](const std::string& arg) {
        return arg == "--help" || arg == "-h" || arg == "--version" || arg == "--quiet";
    };
    if (alone && (args[1] == "--help" || args[1] == "-h")) {
        FUZZ_CHECK(request == kw::CommandLineRequest::Help);
        FUZZ_CHECK(answered.code == 0 && answered.out == usage() && answered.err.empty());
    } else if (alone && args[1] == "--version") {
        FUZZ_CHECK(request == kw::CommandLineRequest::Version);
        FUZZ_CHECK(answered.code == 0 && answered.err.empty());
        FUZZ_CHECK(answered.out.starts_with("keywarden ") && answered.out.ends_with("\n") &&
                   answered.out.find('\n') == answered.out.size() - 1);
    } else {
        FUZZ_CHECK(request == kw::CommandLineRequest::UsageError);
        FUZZ_CHECK(answered.code == 64 && answered.out.empty());
        // The first argument it could not take, printed back whole.
        const std::string& stray = !alone && isOption(args[1]) ? args[2] : args[1];
        const std::string complaint =
            std::string("keywarden: ") +
            (!alone && isOption(args[1]) ? "too many arguments" : "unknown argument") + " '" +
            stray + "'\n";
        FUZZ_CHECK(answered.err == complaint + usage());
    }
    return 0;
}
