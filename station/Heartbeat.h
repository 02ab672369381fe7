// What a station's heartbeat says of it to whoever watches the line: up (seen lately), stopped
// (it said so as it ended), or silent (not seen for longer than a few beats: gone without a word,
// or cut off from the store).
#pragma once

#include <chrono>

#include "store/RecordStore.h"
#include "store/StationBeat.h"
#include "store/StoreTime.h"

namespace veldmark::station {

// A station beats every 5 s; three beats missed, it is silent.
inline constexpr std::chrono::seconds kSilentAfter{15};

enum class StationState { Up, Stopped, Silent };

constexpr const char* StationStateText(StationState state) {
    switch (state) {
        case StationState::Up:
            return "up";
        case StationState::Stopped:
            return "stopped";
        case StationState::Silent:
            return "silent";
    }
    return "";
}

// The line's now, which up and silent are told by: the store's clock (which stamps the beats),
// this computer's where the store cannot say.
inline store::UtcMilliseconds LineNow(store::RecordStore& store) {
    if (const auto now = store.StoreClock()) {
        return *now;
    }
    return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

inline StationState StateOf(const store::StationBeat& beat, store::UtcMilliseconds now) {
    if (!beat.stoppedAt.empty()) {
        return StationState::Stopped;
    }
    const auto seen = store::ParseUtcTime(beat.seenAt);
    return seen && now - *seen <= kSilentAfter ? StationState::Up : StationState::Silent;
}

}  // namespace veldmark::station
