#include "cli/CommonOptions.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <sstream>

#include "job/InputValidation.h"
#include "store/StoreTime.h"

namespace veldmark::cli {

namespace {

// A board number as 'boards' prints it: decimal digits that fit.
std::optional<std::int32_t> BoardNumber(const std::string& text) {
    // Ten digits is the length of the largest int32, 2147483647, so the size limit keeps stoll
    // from overflowing. 2147483648 passes it and is refused by the comparison below. Signs and
    // blanks are refused, as they are not digits.
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const long long value = std::stoll(text);
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// Only an empty address is a usage error; any other the window would refuse goes to the job's
// own check, which says 3000 and why.
std::string SlotAddressText(const std::string& option, const std::string& text) {
    if (text.empty()) {
        throw CLI::ValidationError(option,
                                   "empty (give a hexadecimal NOR address such as 00200000)");
    }
    return SlotFieldText(text);
}

}  // namespace

void AddBoard(CLI::App& command, std::int32_t& board) {
    command
        .add_option_function<std::string>(
            "--board",
            [&board, name = command.get_name()](const std::string& text) {
                const auto number = BoardNumber(text);
                if (!number) {
                    throw CLI::ValidationError("--board",
                                               "'" + text + "' is not a board number (" + name +
                                                   " takes one board, as 'boards' lists it)");
                }
                board = *number;
            },
            "the board's number, as 'boards' lists it")
        ->type_name("N")
        ->required();
}

void AddBoards(CLI::App& command, BoardSelection& selection) {
    command
        .add_option_function<std::string>(
            "--board",
            [&selection](const std::string& text) {
                // The three fields are set afresh from this text. 'all' leaves boards empty, so
                // users of the selection must look at all first; '3' gives one board with several
                // false, '3,4' two with several true.
                selection.boards.clear();
                selection.all = text == "all";
                selection.several = selection.all || text.find(',') != text.npos;
                if (selection.all) {
                    return;
                }
                std::stringstream items(text);
                for (std::string item; std::getline(items, item, ',');) {
                    if (item.empty()) {
                        throw CLI::ValidationError("--board", "'" + text + "' leaves a number out");
                    }
                    const auto number = BoardNumber(item);
                    if (!number) {
                        throw CLI::ValidationError("--board",
                                                   "'" + item + "' is not a board number");
                    }
                    // Numbers are compared, not their texts, so '1,01' is refused as naming board
                    // 1 twice.
                    if (std::find(selection.boards.begin(), selection.boards.end(), *number) !=
                        selection.boards.end()) {
                        throw CLI::ValidationError("--board", "board " + item + " is named twice");
                    }
                    selection.boards.push_back(*number);
                }
                // getline yields no empty item after a final comma, so '1,' passes the loop and is
                // caught here. An empty text gives no items at all, and testing boards first keeps
                // back() from being called on it.
                if (selection.boards.empty() || text.back() == ',') {
                    throw CLI::ValidationError("--board", "'" + text + "' names no board");
                }
            },
            "the board's number as 'boards' lists it, several as N,N,... (each its own job, all "
            "at once), or all")
        ->type_name("N[,N...]|all")
        ->required();
}

void AddRecord(CLI::App& command, std::string& file) {
    command
        .add_option("--record", file,
                    "append the job's record to this file (default "
                    "$XDG_STATE_HOME/veldmark/jobs.jsonl)")
        ->type_name("FILE");
}

void SlotOptions::Add(CLI::App& command) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const std::string name = kImageSlots[slot].optionName;
        // The parser keeps references into files and the callbacks below keep this, so the object
        // must stay in place from Add until the parsing is done. The Option pointers belong to the
        // command and are used later by any and Fill.
        given[slot] = command
                          .add_option("--" + name, files[slot],
                                      "ticks slot " + std::to_string(slot + 1) + " (" + name +
                                          ") with this image file")
                          ->type_name("FILE");
        command
            .add_option_function<std::string>(
                "--" + name + "-address",
                [this, slot, option = "--" + name + "-address"](const std::string& text) {
                    addresses[slot] = SlotAddressText(option, text);
                },
                std::string("the slot's NOR address in hex, 0x optional (default ") +
                    kImageSlots[slot].defaultAddress + "); the start of a 128 KiB sector")
            ->type_name("HEX");
    }
}

namespace {

bool Given(const CLI::Option* option) {
    // The pointer is null when Add was never called, which counts as not given.
    return option != nullptr && option->count() > 0;
}

}  // namespace

bool SlotOptions::any() const {
    return std::any_of(given.begin(), given.end(), Given);
}

void SlotOptions::Fill(ExecuteRequest& request) const {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // The tick follows from the file option alone: an address without a file is still copied
        // over but leaves the slot unticked.
        request.options.slotEnabled[slot] = Given(given[slot]);
        request.fileTexts[slot] = files[slot];
        request.addressTexts[slot] =
            addresses[slot].empty() ? kImageSlots[slot].defaultAddress : addresses[slot];
    }
    request.selectedBoard = 0;  // the one board named on the command line
}

void CheckTimeRange(std::optional<std::string>& since, std::optional<std::string>& until,
                    const std::string& what) {
    for (auto* time : {&since, &until}) {
        if (*time) {
            const auto normal =
                time == &since ? store::StoreTime(**time) : store::StoreTimeUntil(**time);
            if (!normal) {
                throw CLI::ValidationError(time == &since ? "--since" : "--until", normal.reason());
            }
            *time = *normal;
        }
    }
    if (since && until && *since >= *until) {
        throw CLI::ValidationError("--since",
                                   "is not before --until: no " + what + " can be in between");
    }
}

std::int64_t CheckLimit(const std::string& text, const std::string& what) {
    std::int64_t limit = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), limit);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || limit < 0) {
        throw CLI::ValidationError("--limit", "'" + text + "' is not a number of " + what +
                                                  "s: give a whole number, 0 for all");
    }
    return limit;
}

}  // namespace veldmark::cli
