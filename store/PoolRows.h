// A pool as the pools table holds it (the columns read, in the order PoolOf reads them), and a
// ledger state as the identities table holds it.
#pragma once

#include "store/Pool.h"
#include "store/SqlConnection.h"

namespace veldmark::store {

inline constexpr const char* kPoolColumns =
    "name, serial_format, first_number, last_number, mac_first, mac_last, size, next_index, "
    "failover_margin";

PoolSpec PoolOf(const SqlRow& row);

// What the ledger's functions check an entry against, kept beside the pool: the lowest and
// highest serial number it issues (as the ledger's hex) and MAC address (as its text).
inline constexpr const char* kPoolRangeColumns = "serial_low, serial_high, mac_low, mac_high";
std::vector<SqlValue> PoolRangeValues(const PoolSpec& pool);

// A ledger state as a statement's value: the state column holds its text.
inline SqlValue StateValue(LedgerState state) {
    return std::string(LedgerStateText(state));
}

}  // namespace veldmark::store
