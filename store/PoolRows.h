// A pool as the pools table holds it: the columns read, in the order PoolOf reads them.
#pragma once

#include "store/Pool.h"
#include "store/SqlConnection.h"

namespace veldmark::store {

inline constexpr const char* kPoolColumns =
    "name, serial_format, first_number, last_number, mac_first, mac_last, size, next_index";

PoolSpec PoolOf(const SqlRow& row);

}  // namespace veldmark::store
