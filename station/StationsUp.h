// Whether a station may start beside the line's others, as their heartbeats say: no other
// station of its name is up, on any PC, and no station up on this PC has a head of its own (one
// bench's board is one station's). A station of this PC whose process has gone is not up,
// whatever its last beat said: one killed is started again at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ProcessIdentity.h"
#include "platform/Result.h"
#include "store/StationBeat.h"
#include "store/StoreTime.h"

namespace veldmark::station {

struct StationStarting {
    std::string name;
    std::string host;
    platform::ProcessIdentity process;
    std::vector<std::int32_t> heads;
};

Result<void> CheckStartBeside(const std::vector<store::StationBeat>& beats,
                              const StationStarting& starting, store::UtcMilliseconds now);

}  // namespace veldmark::station
