// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>
#include <string>

// A failure the user reads in the error report: what could not be done and, where it is known,
// why, in the words of whatever refused (the system's errno text, libpng's message). Every
// error of ours that reaches the user is one; a stop the user asked for is not.
class EFailure : public std::runtime_error {
public:
    explicit EFailure(const std::string &AWhat) : std::runtime_error(AWhat) {}
    // "AWhat: ACause", or AWhat alone when the cause is unknown.
    EFailure(const std::string &AWhat, const std::string &ACause)
        : std::runtime_error(ACause.empty() ? AWhat : AWhat + ": " + ACause) {}
};
