// Runs a program of the build as a shell would, with its own standard input, and keeps what it
// wrote to standard output and standard error apart.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/Process.h"

namespace veldmark::test {

struct ProgramRun {
    int exitCode = -1;  // -1 when the program did not exit by itself
    std::string out;
    std::string err;
};

// Line ends read as "\n", as a Windows program's CR LF too. commandLine reads as a shell's simple
// command: NAME=value words first (an empty value removes the variable), then the program and its
// arguments, split at blanks; a part in double quotes keeps its blanks. input becomes the program's
// standard input (a file, so never a terminal). The scratch files live in folder.
ProgramRun RunProgram(const std::string& commandLine, const std::filesystem::path& folder,
                      const std::string& input = "");

// As RunProgram, with standard error written into the same file as standard output, in the
// order the program wrote them; all of it in out.
ProgramRun RunProgramMerged(const std::string& commandLine, const std::filesystem::path& folder);

// A program started as RunProgram starts it (its standard input empty), not yet waited for.
class StartedProgram {
  public:
    StartedProgram(const std::string& commandLine, const std::filesystem::path& folder);

    test::RunningProcess& process() { return *process_; }
    // What it has written so far: its standard output, then its standard error.
    std::string WrittenSoFar() const;
    // Waits for its end: what RunProgram gives.
    ProgramRun Finish();

  private:
    std::filesystem::path folder_;
    std::unique_ptr<test::RunningProcess> process_;
};

}  // namespace veldmark::test
