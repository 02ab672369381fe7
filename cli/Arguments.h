// The command line: the program's options, then one command with its own.
#pragma once

#include <memory>
#include <variant>
#include <vector>

#include "cli/Command.h"
#include "cli/ProgramOptions.h"

namespace veldmark::cli {

// How the run ends when parsing alone ends it: 0 after --help or --version, 2 after a usage
// error (its message and a short usage text on standard error).
struct ParseExit {
    int status;
};

// Parses into the commands' own options; the command given is one of commands. options lives
// as long as commands (a command may keep a pointer to it).
std::variant<Command*, ParseExit> ParseArguments(
    int argc, char** argv, ProgramOptions& options,
    const std::vector<std::unique_ptr<Command>>& commands);

}  // namespace veldmark::cli
