// Runs a program of the build as a shell would, with its own standard input, and keeps what it
// wrote to standard output and standard error apart.
#pragma once

#include <filesystem>
#include <string>

namespace veldmark::test {

struct ProgramRun {
    int exitCode = -1;  // -1 when the program did not exit by itself
    std::string out;
    std::string err;
};

// commandLine is given to /bin/sh; input becomes the program's standard input (a file, so never
// a terminal). The scratch files live in folder.
ProgramRun RunProgram(const std::string& commandLine, const std::filesystem::path& folder,
                      const std::string& input = "");

}  // namespace veldmark::test
