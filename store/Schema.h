// The record store's schema: its versions, each a step from the one before, and the opening
// check that brings a store up to this program's version or refuses it.
#pragma once

#include "platform/Result.h"
#include "store/SqlConnection.h"

namespace veldmark::store {

// The schema this program writes. A store of a newer one is refused: its rows may hold what
// this program would lose.
inline constexpr int kSchemaVersion = 12;

// Runs the steps from the store's version to kSchemaVersion in one transaction, rows and all; a
// store already there is neither written nor locked. Stations that open one server's store at
// once take turns. Refuses a newer schema. The version it found: 0 for a store made now.
Result<int> BringSchemaUpToDate(SqlConnection& connection);

// For a program that only reads: refuses a store that is not there or whose schema is not this
// program's, and changes nothing.
Result<void> CheckSchemaForReading(SqlConnection& connection);

}  // namespace veldmark::store
