// SPDX-License-Identifier: MIT
#pragma once

#include "text/short_text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kw {

enum class SecurityListLayout { Plain, Block };

// The bad passwords within a day that lock a sender out, when the setting is
// missing or not a decimal from 0 to 999.
constexpr std::int32_t defaultBadPasswordLimit = 3;

// The run settings: one field per configuration key.
struct Settings {
    ShortText netmailDir;
    ShortText securityListPath;
    ShortText robotIn;
    ShortText answerName;
    ShortText helpAnswerFile;
    ShortText okAnswerFile;
    ShortText badAddressFile;
    ShortText badPasswordFile;
    ShortText newAddressFile;
    ShortText helpAnswerSubject;
    ShortText badAddressSubject;
    ShortText newAddressSubject;
    ShortText badPasswordSubject;
    ShortText originText;
    ShortText logPath;
    ShortText afterChange;  // shell command run after the list changed
    bool logInUtf8 = false; // LOG_CHARSET=UTF-8: the log's "■" and "─" in UTF-8
    SecurityListLayout securityListLayout = SecurityListLayout::Block;
    std::int16_t passwordMaxLength = 0;
    bool addNew = false;
    std::int32_t badPasswordLimit = defaultBadPasswordLimit; // 0: not counted
    // LOCK_WAIT: how long a run (and an edit) waits for its locks.
    std::uint32_t lockWaitSeconds = 30;
};

struct RobotAka {
    AddressText zone;
    AddressText address;
};

// The robot's addresses in the order of the ROBOT_ADDRESS lines.
struct RobotAkaTable {
    static constexpr std::size_t room = 50;
    std::vector<RobotAka> entries;
};

// What the configuration phase fills; read-only afterwards.
struct Configuration {
    Settings settings;
    RobotAkaTable robotAkas;
    // Ends in "/"; as long as the system allows (no cut at 255 characters).
    std::string programDirectory;
};

} // namespace kw
