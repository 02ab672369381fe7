/*
 * Gives the tool's commands one way to spot a help request, read numbers strictly and report
 * errors, with separate exit codes for failures and usage errors.
 */
#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "tools/tq5bench/Commands.h"

namespace veldmark::bench {

bool IsHelp(const Arguments& args) {
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            return true;
        }
    }
    return false;
}

bool ParseNumber(const std::string& text, unsigned long long& value) {
    // strtoull takes a sign and would turn "-1" into the largest value.
    if (text.empty() || text[0] == '-' || text[0] == '+') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, 0);
    // Rejects overflow, text without digits and trailing characters such as "12x".
    return errno == 0 && end != text.c_str() && *end == '\0';
}

int Fail(const std::string& message) {
    std::cerr << "tq5bench: " << message << '\n';
    return 1;
}

int UsageError(const std::string& message) {
    Fail(message);
    return 2;
}

}  // namespace veldmark::bench
