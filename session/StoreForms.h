// What the record store holds as the command's --json and the web API give it: a job as a JSON
// object or a CSV line (RFC 4180, with its header), a pool with what its ledger holds, a stored
// recipe, a line of the audit trail.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "store/AuditTrail.h"
#include "store/JobRow.h"
#include "store/Pool.h"
#include "store/Recipe.h"

namespace veldmark {

nlohmann::ordered_json JobJson(const store::JobRow& job);

extern const std::vector<std::string> kCsvHeader;
std::vector<std::string> CsvFields(const store::JobRow& job);
// The fields as one line, each quoted where it must be, ending in CR LF.
std::string CsvLine(const std::vector<std::string>& fields);
// UTF-8's byte-order mark, which a CSV's first bytes carry for a spreadsheet of Windows to read
// its texts as UTF-8 (Japanese Windows reads a CSV without it as Shift_JIS).
inline constexpr const char* kCsvByteOrderMark = "\xEF\xBB\xBF";

nlohmann::ordered_json PoolJson(const store::PoolStatus& pool);

// A line of the audit trail: its before and after as the JSON objects they are.
nlohmann::ordered_json AuditJson(const store::AuditEntry& entry);
// An audit line's before or after as a person reads it: a pool's MACs as addresses, where the
// trail keeps their numbers, and a recipe's settings as the object they are, where it keeps their
// text. Null for none; the text as it is where it is no JSON.
nlohmann::ordered_json ReadableAuditValue(const std::string& text);
// The same, as one line of JSON ("" for none).
std::string ReadableAuditText(const std::string& text);
extern const std::vector<std::string> kAuditCsvHeader;
std::vector<std::string> AuditCsvFields(const store::AuditEntry& entry);

// A recipe's files: role, path, size and SHA-256 of each.
nlohmann::ordered_json RecipeFilesJson(const std::vector<store::RecipeFile>& files);
// A stored recipe as recipe list and recipe show give it (named apart from the job record's
// RecipeJson, the name and version alone).
nlohmann::ordered_json StoredRecipeJson(const store::StoredRecipe& recipe);

}  // namespace veldmark
