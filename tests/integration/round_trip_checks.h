// SPDX-License-Identifier: MIT
#pragma once

#include "fido_node.h"

#include <string>
#include <vector>

// Checks shared by the round trip tests, reported through GoogleTest.
namespace kwit {

// A Plain list line as the robot writes it: the address padded to 21
// characters, then the password, with the LF line end of a list kept on Linux.
std::string plainEntry(const FtnAddress& address, const std::string& password);

// The lines of a list file, each with its line end.
std::vector<std::string> listLines(const std::string& bytes);

// Lines for a failure message, one per line.
std::string joined(const std::vector<std::string>& lines);

// Every message in directory is one of expected (each arrived once, with
// the answer's names, addresses, subject and text), and no two carry the
// same MSGID.
void expectAnswers(const std::string& directory, const std::vector<ExpectedAnswer>& expected,
                   const FtnAddress& robot);

// None of the nodes' crashmail complained in its log or set anything aside.
void expectNoComplaints(const std::vector<const CrashmailNode*>& nodes);

} // namespace kwit
