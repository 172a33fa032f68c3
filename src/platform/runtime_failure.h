// SPDX-License-Identifier: MIT
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace kw {

// A failed file or console operation. It ends the run: the program entry
// prints "Runtime error N at LOCATION." and exits with N. It is a
// std::exception, so that nothing that ends a run escapes a last catch.
struct RuntimeFailure : std::exception {
    int number;
    std::string location;

    RuntimeFailure(int errorNumber, std::string where)
        : number(errorNumber), location(std::move(where)) {}
};

// The runtime error numbers an operator sees.
namespace errorNumber {
constexpr int fileNotFound = 2;
constexpr int pathNotFound = 3;
constexpr int tooManyOpenFiles = 4;
constexpr int accessDenied = 5;
constexpr int readShort = 100;
constexpr int writeFailed = 101;
constexpr int outOfMemory = 203;
// Anything else that would end the program unexpectedly.
constexpr int unexpectedFailure = 217;
} // namespace errorNumber

// What kind of operation failed; decides the number of errors that the
// operating system does not name more precisely.
enum class OperationKind { Open, Read, Write, Other };

// Maps an errno value of a failed operation on path to the runtime error number.
int runtimeErrorNumber(int osError, const std::string& path, OperationKind kind);

// Throws the RuntimeFailure for a failed operation, e.g. "open /srv/x.cfg".
[[noreturn]] void failOperation(int osError, std::string_view operation, const std::string& path,
                                OperationKind kind);
[[noreturn]] void failWithNumber(int number, std::string_view operation, const std::string& path);

// The line the program entry prints for a failure.
std::string runtimeErrorLine(const RuntimeFailure& failure);

} // namespace kw
