// The options several commands share: one board, a list of boards, a job's record, and the
// image slots with their addresses.
#pragma once

#include <CLI/CLI.hpp>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "job/ImageSlot.h"
#include "session/ExecuteCommand.h"

namespace veldmark::cli {

// --board N for the commands that take one board.
void AddBoard(CLI::App& command, std::int32_t& board);

// --board N,N,... or all, for the jobs. several is set when so given, even for a list of one,
// so a script's output keeps one form whatever the bench holds.
struct BoardSelection {
    std::vector<std::int32_t> boards;
    bool all = false;
    bool several = false;
};
void AddBoards(CLI::App& command, BoardSelection& selection);

// --record FILE.
void AddRecord(CLI::App& command, std::string& file);

// The slot options in slot order: --NAME FILE ticks the slot, --NAME-address HEX fills its
// address field (empty: the slot's default). Never added, they leave every slot unticked.
struct SlotOptions {
    std::array<std::string, kSlotCount> files;
    std::array<std::string, kSlotCount> addresses;
    std::array<CLI::Option*, kSlotCount> given{};

    void Add(CLI::App& command);
    bool any() const;
    // The boxes and fields as the window would hold them, the ticks from the files given.
    void Fill(ExecuteRequest& request) const;
};

}  // namespace veldmark::cli
