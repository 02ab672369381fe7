#include "session/StoreForms.h"

#include <cstdio>
#include <string_view>

#include "platform/MacAddress.h"
#include "platform/TextUtil.h"
#include "session/JobFacts.h"
#include "session/JobRows.h"

namespace veldmark {

namespace {

// JSON kept in the store as text, or otherwise where it is none (empty included).
nlohmann::ordered_json ParsedOr(const std::string& text, nlohmann::ordered_json otherwise) {
    auto json = nlohmann::ordered_json::parse(text, nullptr, false);
    return json.is_discarded() ? otherwise : json;
}

nlohmann::ordered_json TextOrNull(const std::string& text) {
    return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
}

// An identity that was not seen becomes JSON null, so the key stays in the job object. The two
// validity flags go out in this form and have no column in the CSV.
nlohmann::ordered_json SeenIdentityJson(const std::optional<store::IdentitySeen>& identity) {
    if (!identity) {
        return nullptr;
    }
    return {{"serial", identity->serialHex},
            {"serial_text", identity->serialText},
            {"serial_valid", identity->serialValid},
            {"mac", identity->mac},
            {"mac_valid", identity->macValid}};
}

}  // namespace

nlohmann::ordered_json JobJson(const store::JobRow& job) {
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const store::StoredFile& file : job.files) {
        files.push_back(FileJson(file));
    }
    nlohmann::ordered_json object = {
        {"type", "job"},
        {"job_id", job.jobId},
        {"station", job.station},
        {"host", job.host},
        {"program", job.program},
        {"version", job.version},
        {"board", job.board},
        {"job", job.kind},
        {"options", ParsedOr(job.options, nlohmann::ordered_json::object())},
        {"started", job.startedAt},
        {"ended", TextOrNull(job.endedAt)},
        // When the store took it, by the store's clock: what the history is ordered by.
        {"stored", TextOrNull(job.storedAt)},
        {"seconds", job.seconds},
        {"result", job.result},
        {"status", job.status},
        {"messages", ParsedOr(job.messages, nlohmann::ordered_json::array())},
        {"identity", SeenIdentityJson(job.identityAtStart)},
        {"identity_at_end", SeenIdentityJson(job.identityAtEnd)},
        {"identity_action", TextOrNull(job.identityAction)},
        {"identity_pool", TextOrNull(job.identityPool)},
        {"recipe", job.recipe.empty() ? nlohmann::ordered_json()
                                      : RecipeJson({job.recipe, job.recipeVersion})},
        {"label", TextOrNull(job.label)},
        {"login", TextOrNull(job.login)},
        {"bytes_written", job.bytesWritten},
        {"sectors_erased", job.sectorsErased},
        {"sectors_skipped", job.sectorsSkipped},
        {"verified", job.verified},
        {"files", files},
    };
    if (!job.firstDifference.empty()) {
        object["first_difference"] = job.firstDifference;
    }
    return object;
}

namespace {

// A field as RFC 4180 has it: in quotes, its quotes doubled, when it holds a comma, a quote or
// a line end. A spreadsheet takes a cell that begins with = + - @ (or a tab or line end) for a
// formula: a station's name or a board's text could run one on an engineer's computer, so such a
// cell begins with ' instead, which the spreadsheet shows as text.
std::string CsvField(const std::string& given) {
    const std::string text =
        !given.empty() && std::string_view("=+-@\t\r").find(given.front()) != std::string::npos
            ? "'" + given
            : given;
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

}  // namespace

std::string CsvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (const std::string& field : fields) {
        line += (line.empty() ? "" : ",") + CsvField(field);
    }
    return line + "\r\n";
}

const std::vector<std::string> kCsvHeader = {"job_id",
                                             "started",
                                             "ended",
                                             "seconds",
                                             "station",
                                             "host",
                                             "program",
                                             "version",
                                             "board",
                                             "job",
                                             "result",
                                             "status",
                                             "serial",
                                             "serial_text",
                                             "mac",
                                             "identity_action",
                                             "identity_pool",
                                             "serial_at_end",
                                             "serial_text_at_end",
                                             "mac_at_end",
                                             "bytes_written",
                                             "sectors_erased",
                                             "sectors_skipped",
                                             "verified",
                                             "first_difference",
                                             "messages",
                                             "files",
                                             "recipe",
                                             "recipe_version",
                                             "label",
                                             "login"};

namespace {

// The messages a job showed, a line each: its text, and its reason after " - reason: ".
std::string MessageLines(const std::string& messages) {
    // Text that does not parse gives a discarded value, which is not an array, so it yields an
    // empty cell just as any other non-array does.
    const auto json = nlohmann::json::parse(messages, nullptr, false);
    std::string lines;
    if (!json.is_array()) {
        return lines;
    }
    for (const auto& message : json) {
        // Entries that are not objects are skipped, since value() throws on anything else.
        if (!message.is_object()) {
            continue;
        }
        std::string line = message.value("text", "");
        // A reason that is missing or empty adds nothing. With text "Write failed" and reason
        // "timeout" the line reads: Write failed - reason: timeout.
        if (const std::string reason = message.value("reason", ""); !reason.empty()) {
            line += " - reason: " + reason;
        }
        lines += (lines.empty() ? "" : "\n") + line;
    }
    return lines;
}

}  // namespace

std::vector<std::string> CsvFields(const store::JobRow& job) {
    std::string files;
    for (const store::StoredFile& file : job.files) {
        files += (files.empty() ? "" : "\n") + file.role +
                 (file.slot > 0 ? " " + std::to_string(file.slot) : "") + " " + file.address + " " +
                 file.path + " " + file.sha256;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", job.seconds);
    const auto start = job.identityAtStart.value_or(store::IdentitySeen{});
    const auto end = job.identityAtEnd.value_or(store::IdentitySeen{});
    return {job.jobId,
            job.startedAt,
            job.endedAt,
            job.endedAt.empty() ? "" : seconds,
            job.station,
            job.host,
            job.program,
            job.version,
            std::to_string(job.board),
            job.kind,
            job.result,
            job.status,
            start.serialHex,
            start.serialText,
            start.mac,
            job.identityAction,
            job.identityPool,
            end.serialHex,
            end.serialText,
            end.mac,
            std::to_string(job.bytesWritten),
            std::to_string(job.sectorsErased),
            std::to_string(job.sectorsSkipped),
            job.verified ? "true" : "false",
            job.firstDifference,
            MessageLines(job.messages),
            files,
            job.recipe,
            job.recipeVersion > 0 ? std::to_string(job.recipeVersion) : "",
            job.label,
            job.login};
}

nlohmann::ordered_json ReadableAuditValue(const std::string& text) {
    if (text.empty()) {
        return nullptr;
    }
    auto json = nlohmann::ordered_json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        return text;
    }
    if (!json.is_object()) {
        return json;
    }
    for (const char* mac : {"mac_first", "mac_last"}) {
        if (json.contains(mac) && json[mac].is_number_integer()) {
            json[mac] = platform::MacText(json[mac].get<std::uint64_t>());
        }
    }
    if (json.contains("settings") && json["settings"].is_string()) {
        auto settings =
            nlohmann::ordered_json::parse(json["settings"].get<std::string>(), nullptr, false);
        if (!settings.is_discarded()) {
            json["settings"] = std::move(settings);
        }
    }
    return json;
}

std::string ReadableAuditText(const std::string& text) {
    const auto json = ReadableAuditValue(text);
    return json.is_null() ? std::string()
           : json.is_string()
               ? json.get<std::string>()
               : json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

nlohmann::ordered_json AuditJson(const store::AuditEntry& entry) {
    return {{"type", "audit"},
            {"id", entry.id},
            {"at", entry.at},
            {"user", TextOrNull(entry.user)},
            {"host", TextOrNull(entry.host)},
            {"client", TextOrNull(entry.client)},
            {"command", TextOrNull(entry.command)},
            {"action", entry.action},
            {"subject", entry.subject},
            {"before", ReadableAuditValue(entry.before)},
            {"after", ReadableAuditValue(entry.after)},
            // Which fields the server wrote itself, and which are what the program said.
            {"server_vouches", entry.serverVouches ? nlohmann::ordered_json{"at", "user", "client"}
                                                   : nlohmann::ordered_json::array()},
            {"program_said", entry.serverVouches
                                 ? nlohmann::ordered_json{"host", "command"}
                                 : nlohmann::ordered_json{"at", "user", "host", "command"}}};
}

const std::vector<std::string> kAuditCsvHeader = {
    "id", "at", "user", "host", "client", "command", "action", "subject", "before", "after"};

std::vector<std::string> AuditCsvFields(const store::AuditEntry& entry) {
    return {std::to_string(entry.id),
            entry.at,
            entry.user,
            entry.host,
            entry.client,
            entry.command,
            entry.action,
            entry.subject,
            ReadableAuditText(entry.before),
            ReadableAuditText(entry.after)};
}

nlohmann::ordered_json PoolJson(const store::PoolStatus& pool) {
    const auto serial = [&](std::int64_t number) {
        return store::FormatSerial(pool.spec.serialFormat, number).value_or("");
    };
    nlohmann::ordered_json json = {
        {"type", "pool"},
        {"name", pool.spec.name},
        {"serial_format", pool.spec.serialFormat},
        {"first", pool.spec.first},
        {"last", pool.spec.last},
        {"serial_first", serial(pool.spec.first)},
        {"serial_last", serial(pool.spec.last)},
        {"mac_first", store::MacText(pool.spec.macFirst)},
        {"mac_last", store::MacText(pool.spec.macLast)},
        {"size", pool.size},
        {"free", pool.free},
        {"reserved", pool.reserved},
        {"committed", pool.committed},
        {"voided", pool.voided},
        {"retired", pool.retired},
        {"failover_margin", pool.spec.failoverMargin},
    };
    json["next"] = pool.next ? nlohmann::ordered_json{{"serial", pool.next->serial},
                                                      {"mac", pool.next->macText()}}
                             : nlohmann::ordered_json();
    return json;
}

// Starts from an explicit array so that a recipe without files gives [] and not null.
nlohmann::ordered_json RecipeFilesJson(const std::vector<store::RecipeFile>& files) {
    nlohmann::ordered_json json = nlohmann::ordered_json::array();
    for (const store::RecipeFile& file : files) {
        json.push_back({{"role", file.role},
                        {"path", file.path},
                        {"size", file.size},
                        {"sha256", file.sha256}});
    }
    return json;
}

nlohmann::ordered_json StoredRecipeJson(const store::StoredRecipe& recipe) {
    nlohmann::ordered_json json = {
        {"type", "recipe"},
        {"name", recipe.name},
        {"version", recipe.version},
        {"job", recipe.job},
        {"added_at", recipe.addedAt},
        {"station", recipe.station},
        {"host", recipe.host},
        {"source_path", recipe.sourcePath},
        {"settings", nlohmann::ordered_json::parse(recipe.settings, nullptr, false)},
        {"files", RecipeFilesJson(recipe.files)},
    };
    // A count of 0 or less leaves the key out, so a reader has to allow for its absence.
    if (recipe.versions > 0) {
        json["versions"] = recipe.versions;
    }
    return json;
}

}  // namespace veldmark
