// The options several commands share: one board, a list of boards, a job's record, the image
// slots with their addresses, and the record store's time ranges and counts.
#pragma once

#include <CLI/CLI.hpp>
#include <array>
#include <cstdint>
#include <optional>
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

// --since and --until read as the store's times (--until of a date alone: the whole day), in
// place; what is wrong a usage error: a time it cannot read, --since not before --until. what:
// what lies between ("job", "line").
void CheckTimeRange(std::optional<std::string>& since, std::optional<std::string>& until,
                    const std::string& what);
// --limit's text as a count, 0 for all; a usage error otherwise.
std::int64_t CheckLimit(const std::string& text, const std::string& what);

}  // namespace veldmark::cli
