/*
 * Refuses a station's start where another station's heartbeat stands in its way. CheckStartBeside
 * takes the beats in their given order, and the first conflict ends it with a Failure that names
 * the other station; with none it gives an empty result. It keeps nothing between calls, so its
 * answer is only as fresh as the beats and the time handed to it.
 */
#include "station/StationsUp.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "station/Heartbeat.h"

namespace veldmark::station {

namespace {

// The boards of a beat's heads.
std::vector<std::int32_t> HeadsOf(const store::StationBeat& beat) {
    std::vector<std::int32_t> boards;
    // Parsed with exceptions off: text that is not JSON gives a discarded value, which is no
    // array, so such a beat counts as having no heads.
    const auto heads = nlohmann::json::parse(beat.heads, nullptr, false);
    if (!heads.is_array()) {
        return boards;
    }
    for (const auto& head : heads) {
        if (head.is_object() && head.contains("board") && head["board"].is_number_integer()) {
            boards.push_back(head["board"].get<std::int32_t>());
        }
    }
    return boards;
}

std::string BoardsText(const std::vector<std::int32_t>& boards) {
    std::string text;
    for (const std::int32_t board : boards) {
        text += (text.empty() ? "" : ", ") + std::to_string(board);
    }
    return text;
}

}  // namespace

Result<void> CheckStartBeside(const std::vector<store::StationBeat>& beats,
                              const StationStarting& starting, store::UtcMilliseconds now) {
    for (const store::StationBeat& beat : beats) {
        const bool here = beat.host == starting.host;
        const platform::ProcessIdentity process{beat.process.id, beat.process.start};
        // Both must match, since the system gives an ended process's id to a new one.
        if (here && process.id == starting.process.id && process.start == starting.process.start) {
            continue;  // this very program's own row
        }
        // Only a process of this PC can be looked up here; for another host the beat's own state
        // decides.
        if (StateOf(beat, now) != StationState::Up || (here && !platform::IsRunning(process))) {
            continue;
        }
        const std::string where = here ? "this PC" : beat.host;
        if (beat.station == starting.name) {
            return Failure{"station " + beat.station + " is already up on " + where + " (process " +
                           std::to_string(process.id) + ", seen " + beat.seenAt +
                           "): stop it first, or give this one a name of its own (--station)"};
        }
        // Board numbers are compared within one PC only: board 3 here and board 3 elsewhere do not
        // clash.
        if (!here) {
            continue;
        }
        std::vector<std::int32_t> shared;
        for (const std::int32_t board : HeadsOf(beat)) {
            if (std::find(starting.heads.begin(), starting.heads.end(), board) !=
                starting.heads.end()) {
                shared.push_back(board);
            }
        }
        if (!shared.empty()) {
            return Failure{std::string(shared.size() == 1 ? "head " : "heads ") +
                           BoardsText(shared) + (shared.size() == 1 ? " is" : " are") +
                           " station " + beat.station + "'s, up on this PC (process " +
                           std::to_string(process.id) +
                           "): a head's board is one station's, give this one other heads"};
        }
    }
    return {};
}

}  // namespace veldmark::station
