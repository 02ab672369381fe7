// A station's last heartbeat as the command's --json and the web API give it.
#pragma once

#include <nlohmann/json.hpp>

#include "station/Heartbeat.h"
#include "store/StationBeat.h"

namespace veldmark::station {

nlohmann::ordered_json StationJson(const store::StationBeat& beat, StationState state);

}  // namespace veldmark::station
