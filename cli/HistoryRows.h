// A job of the record store as history's table shows it.
#pragma once

#include <string>

#include "store/JobRow.h"

namespace veldmark::cli {

// The table's columns, for its header and its lines alike.
inline constexpr const char* kTableFormat =
    "%-24s %-16s %5s %-11s %-11s %-8s %-17s %-11s %-8s %-17s %8s";
// The identity at the start, what the job did with it, and the identity at the end where the
// job gave one.
std::string TableLine(const store::JobRow& job);

}  // namespace veldmark::cli
