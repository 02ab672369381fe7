// Starting another program and waiting for it, as the tests and the benchmarks do.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veldmark::platform {

struct ProcessRun {
    std::vector<std::string> command;  // the program, then its arguments, each passed as it is
    // Changes to this process's environment for the program: a value, or nothing to remove it.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    std::string input;  // files for the standard streams; errors may name the output file
    std::string output;
    std::string errors;
};

// Runs the program and waits for it: its exit status, or -1 when it could not start or did not
// exit by itself.
int RunProcess(const ProcessRun& run);

}  // namespace veldmark::platform
