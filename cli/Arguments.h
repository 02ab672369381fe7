// The command line: the program's options, then one command with its own.
#pragma once

#include <memory>
#include <variant>
#include <vector>

#include "cli/Command.h"
#include "cli/ProgramOptions.h"

namespace veldmark::cli {

// The program's own name, as its messages, its job records and its store rows give it.
inline constexpr const char* kProgram = "veldmark-cli";

// How the run ends when parsing alone ends it: 0 after --help or --version, 2 after a usage
// error (its message and a short usage text on standard error).
struct ParseExit {
    int status;
};

// Parses into the commands' own options, on app; the command given is one of commands. app and
// options live as long as commands: a command keeps pointers to its options there.
std::variant<Command*, ParseExit> ParseArguments(
    CLI::App& app, int argc, char** argv, ProgramOptions& options,
    const std::vector<std::unique_ptr<Command>>& commands);

// The program's own CLI11 app, its name and description set.
std::unique_ptr<CLI::App> MakeProgramApp();

}  // namespace veldmark::cli
