// SPDX-License-Identifier: MIT
#pragma once

#include "support/fts_message.h"
#include "support/log_lines.h"
#include "support/node_dir.h"

#include <string>
#include <vector>

namespace kwtest {

// A scratch node set up for requests: robot 2:5020/9, a Plain list, the five
// templates and every subject configured.
struct OutcomeNode {
    NodeDir node;
    std::string listPath = node.robotDir + "/passwords.lst";
    std::string okTemplate = "Your password has changed.\nBye.\n";

    explicit OutcomeNode(const std::string& list = "2:5020/1.0           OLD\r\n",
                         const std::string& extraConfig = "");

    void writeRequest(const std::string& name, const RequestFields& fields) const;

    struct Outcome {
        int exitCode = -1;
        std::vector<std::string> consoleEvents; // console lines after " ■ Reading Netmail:"
        std::vector<std::string> logEvents;     // log texts after " ■ Reading Netmail:"
        std::vector<std::string> netmail;       // file names after the run
    };
    Outcome run() const;
    std::string answer(const std::string& name) const {
        return readFile(node.netmailDir + "/" + name);
    }
};

// The text an answer must have after its MSGID serial.
struct ExpectedAnswer {
    std::string fromName = "Keywarden Robot";
    std::string toName = "Ivan Petrov";
    std::string subject;
    std::string intl = "2:5020/1 2:5020/9";
    std::string msgIdAddress = "2:5020/9.0";
    int fmpt = 0;
    int topt = 0;
    std::vector<std::string> templateLines;
    std::string originLine = " * Origin: Test node (2:5020/9.0)";
};
// Checks the answer's header and every byte of its text.
void expectAnswer(const std::string& bytes, const ExpectedAnswer& expected);

} // namespace kwtest
