// What the command line asks for, once parsed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "session/ExecuteCommand.h"

namespace veldmark::cli {

enum class Command { Boards, Identity, Write, RestoreSdk, Read, Verify };

// How much the command says on standard error while a job runs.
enum class Verbosity {
    Quiet,    // messages and the final summary only
    Normal,   // on a terminal the redrawn progress line; elsewhere a line per kind of step and
              // one at most every 5 %
    Verbose,  // every status text as a line of its own
};

// The answer to the question whether an image may reach the next slot's area.
enum class Answer { AskOnTerminal, Yes, No };

struct Invocation {
    Command command = Command::Boards;
    bool json = false;
    Verbosity verbosity = Verbosity::Normal;
    std::int32_t board = 0;  // the one board; for write and restore-sdk the first of boards
    // write and restore-sdk: --board N,N,... or --board all; severalBoards when so given, even
    // for a list of one, so a script's output keeps one form whatever the bench holds.
    std::vector<std::int32_t> boards;
    bool allBoards = false;
    bool severalBoards = false;
    // write and verify: the ticks and the fields as the window would hold them.
    bool chipErase = false;
    bool systemData = false;
    std::array<bool, kSlotCount> slotGiven{};
    std::array<std::string, kSlotCount> files;
    std::array<std::string, kSlotCount> addresses;  // empty: the slot's default
    bool longList = false;  // boards: each board opened and its identity shown
    Answer answer = Answer::AskOnTerminal;
    bool verify = false;
    bool skipUnchanged = false;
    std::string recordFile;  // empty: the default job record
    // read: a file, or "-" for standard output; a range of the one chip read, or all of it.
    std::string norFile;
    std::string spiFile;
    std::uint32_t readFrom = 0;
    std::optional<std::uint32_t> readLength;  // none: to the chip's end
    bool force = false;                       // an existing file may be replaced
};

// How the run ends when parsing alone ends it: 0 after --help or --version, 2 after a usage
// error (its message and a short usage text on standard error).
struct ParseExit {
    int status;
};

// The command line parsed, or how the run ends now.
std::variant<Invocation, ParseExit> ParseArguments(int argc, char** argv);

// The execute request the window would make with the same boxes ticked and fields filled.
ExecuteRequest ToExecuteRequest(const Invocation& invocation);

}  // namespace veldmark::cli
