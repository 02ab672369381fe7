// A station's heartbeat as the record store keeps it: one row per station and host, rewritten
// every few seconds while the station runs, so that a supervisor sees from the store alone which
// stations are up and what they do.
#pragma once

#include <cstdint>
#include <string>

#include "store/JobRow.h"
#include "store/Recipe.h"

namespace veldmark::store {

struct StationBeat {
    std::string station;
    std::string host;
    std::string program;
    std::string version;
    ProcessTag process;
    RecipeName recipe;  // version 0: a recipe file
    std::string start;  // auto or button
    std::string heads;  // its heads and their states, as a JSON array
    std::int64_t passed = 0;
    std::int64_t failed = 0;
    std::string startedAt;  // UTC, as the store's times
    std::string seenAt;     // the last beat's
    std::string stoppedAt;  // empty while it runs
    std::string note;       // what it has to say: its store away for a while, say
};

}  // namespace veldmark::store
