// A job of the record store as history shows it: a JSON object, a CSV line (RFC 4180, with its
// header) or a line of the table.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "store/JobRow.h"

namespace veldmark::cli {

nlohmann::ordered_json JobJson(const store::JobRow& job);

extern const std::vector<std::string> kCsvHeader;
std::vector<std::string> CsvFields(const store::JobRow& job);
// The fields as one line, each quoted where it must be, ending in CR LF.
std::string CsvLine(const std::vector<std::string>& fields);

// The table's columns, for its header and its lines alike.
inline constexpr const char* kTableFormat =
    "%-24s %-16s %5s %-11s %-11s %-8s %-17s %-11s %-8s %-17s %8s";
// The identity at the start, what the job did with it, and the identity at the end where the
// job gave one.
std::string TableLine(const store::JobRow& job);

}  // namespace veldmark::cli
