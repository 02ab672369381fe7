// Two boards that carry one identity at once are clones (one board's flash copied onto another):
// neither is written, and both are flagged. A station knows what its own heads' boards carry from
// their runs; the line's other stations are seen through their heartbeats' heads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/JobRow.h"
#include "store/StationBeat.h"
#include "store/StoreTime.h"

namespace veldmark::station {

// A board that carries an identity, and where it stands.
struct IdentityCarrier {
    std::string station;  // empty: this station
    std::int32_t board = 0;
};

// Whether two identities as read share their serial number or their MAC (each where valid).
bool SameIdentity(const store::IdentitySeen& a, const store::IdentitySeen& b);

// The heads of the line's other stations that hold a board sharing seen's serial number or MAC,
// as the stations' last heartbeats say; stations stopped or silent are left out.
std::vector<IdentityCarrier> CarriersElsewhere(const std::vector<store::StationBeat>& beats,
                                               const std::string& station, const std::string& host,
                                               const store::IdentitySeen& seen,
                                               store::UtcMilliseconds now);

// What a clone's head and row say: the board, the identity, and the boards that carry it too.
std::string CloneText(std::int32_t board, const store::IdentitySeen& seen,
                      const std::vector<IdentityCarrier>& others);

// What a board carrying the identity of a board that passed says, when its flash does not hold
// what that pass wrote.
std::string ClonedPassText(std::int32_t board, const store::IdentitySeen& seen,
                           const std::string& recipe);

}  // namespace veldmark::station
