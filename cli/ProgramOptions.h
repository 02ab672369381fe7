// What the program's own options ask for, before any command's: how much it says and in which
// form, and how a question is answered.
#pragma once

#include <optional>
#include <string>

namespace veldmark::cli {

// How much the command says on standard error while a job runs.
enum class Verbosity {
    Quiet,    // messages and the final summary only
    Normal,   // on a terminal the redrawn progress line; elsewhere a line per kind of step and
              // one at most every 5 %
    Verbose,  // every status text as a line of its own
};

// The answer to the question whether an image may reach the next slot's area.
enum class Answer { AskOnTerminal, Yes, No };

struct ProgramOptions {
    bool json = false;
    Verbosity verbosity = Verbosity::Normal;
    // The record store named (--store, else VELDMARK_STORE): none for the station's own file.
    std::optional<std::string> store;
    // The station's name (--station, else VELDMARK_STATION): none for the host's name.
    std::optional<std::string> station;
};

}  // namespace veldmark::cli
