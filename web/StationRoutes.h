// The station's routes under /api/v1: the station, its
// heads, their event stream, and the operator's start and re-run (each with the control token).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Result.h"
#include "station/Station.h"
#include "web/HttpServer.h"
#include "web/StationFeed.h"

namespace veldmark::web {

struct StationInfo {
    std::string name;          // the station's, as in the store
    std::string recipe;        // its name
    std::int64_t version = 0;  // 0: a recipe file
    std::string start;         // "auto" or "button"
    std::string heads;         // as --heads gave them
    std::string pool;          // the recipe's pool; empty: it provisions none
};

// What the routes ask of the station.
struct StationControls {
    std::function<station::StationCounters()> counters;
    std::function<int()> startAttached;
    std::function<Result<void>(std::int32_t)> rerun;
};

// token: what a POST's "Authorization: Bearer" must say; empty, and every POST is refused.
void AddStationRoutes(HttpServer& server, StationFeed& feed, StationInfo info,
                      StationControls controls, std::string token);

}  // namespace veldmark::web
