/*
 * Turns a station's last heartbeat and its state into one JSON object with a fixed set of keys, so
 * a reader finds null where a text is empty or a recipe has no version, not a missing key.
 */
#include "station/StationForms.h"

namespace veldmark::station {

nlohmann::ordered_json StationJson(const store::StationBeat& beat, StationState state) {
    const auto orNull = [](const std::string& text) {
        return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
    };
    // Parses without exceptions: text that is not JSON gives a discarded value, which is no array,
    // so the object holds an empty list instead.
    const auto heads = nlohmann::ordered_json::parse(beat.heads, nullptr, false);
    return {
        {"type", "station"},
        {"station", beat.station},
        {"host", beat.host},
        {"state", StationStateText(state)},
        {"program", beat.program},
        {"version", beat.version},
        {"recipe", orNull(beat.recipe.name)},
        {"recipe_version", beat.recipe.version > 0 ? nlohmann::ordered_json(beat.recipe.version)
                                                   : nlohmann::ordered_json()},
        {"start", beat.start},
        {"heads", heads.is_array() ? heads : nlohmann::ordered_json::array()},
        {"passed", beat.passed},
        {"failed", beat.failed},
        {"started", beat.startedAt},
        {"seen", beat.seenAt},
        {"stopped", orNull(beat.stoppedAt)},
        {"note", orNull(beat.note)},
    };
}

}  // namespace veldmark::station
