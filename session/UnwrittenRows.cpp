#include "session/UnwrittenRows.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "platform/File.h"
#include "platform/Paths.h"
#include "session/JobRecord.h"

namespace veldmark {

namespace {

using Json = nlohmann::json;

// The key names belong to the kept file and differ from those of the job's public JSON (serial_hex
// here, serial there). KeptIdentityOf must read the same names, and files already on disk hold
// them.
Json KeptIdentityJson(const std::optional<store::IdentitySeen>& identity) {
    if (!identity) {
        return nullptr;
    }
    return {{"serial_hex", identity->serialHex},
            {"serial_text", identity->serialText},
            {"serial_valid", identity->serialValid},
            {"mac", identity->mac},
            {"mac_valid", identity->macValid}};
}

// Null, as written for an identity not seen, becomes nullopt again. A missing key takes its
// default, but one of the wrong type throws; UnwrittenRowOf calls this inside its try block and
// turns that into a failure.
std::optional<store::IdentitySeen> KeptIdentityOf(const Json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    return store::IdentitySeen{json.value("serial_hex", ""), json.value("serial_text", ""),
                               json.value("serial_valid", false), json.value("mac", ""),
                               json.value("mac_valid", false)};
}

// The file's lines, each a row's.
std::vector<std::string> LinesOf(const std::string& path) {
    // A file that does not exist leaves the stream failed, so the loop ends at once and the result
    // is empty: no file means no rows waiting. A last line without a line end is still returned.
    std::ifstream in(platform::PathFromUtf8(path), std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

}  // namespace

// Every key written here is read by name in UnwrittenRowOf, so a field added to one must be added
// to the other. Options and messages are kept as strings, not as nested JSON, and so come back as
// the same text.
std::string UnwrittenRowLine(const store::JobRow& row) {
    Json files = Json::array();
    for (const store::StoredFile& file : row.files) {
        files.push_back({{"role", file.role},
                         {"slot", file.slot},
                         {"path", file.path},
                         {"address", file.address},
                         {"size", file.size},
                         {"sha256", file.sha256}});
    }
    const Json json = {{"job_id", row.jobId},
                       {"station", row.station},
                       {"host", row.host},
                       {"program", row.program},
                       {"version", row.version},
                       {"process_id", row.process.id},
                       {"process_start", row.process.start},
                       {"board", row.board},
                       {"kind", row.kind},
                       {"options", row.options},
                       {"started_at", row.startedAt},
                       {"ended_at", row.endedAt},
                       {"seconds", row.seconds},
                       {"result", row.result},
                       {"status", row.status},
                       {"messages", row.messages},
                       {"identity_at_start", KeptIdentityJson(row.identityAtStart)},
                       {"identity_at_end", KeptIdentityJson(row.identityAtEnd)},
                       {"identity_action", row.identityAction},
                       {"identity_pool", row.identityPool},
                       {"recipe", row.recipe},
                       {"recipe_version", row.recipeVersion},
                       {"label", row.label},
                       {"bytes_written", row.bytesWritten},
                       {"sectors_erased", row.sectorsErased},
                       {"sectors_skipped", row.sectorsSkipped},
                       {"verified", row.verified},
                       {"first_difference", row.firstDifference},
                       {"files", files}};
    // Indent -1 puts the whole object on one line, and line feeds inside strings are escaped,
    // which is what makes a line equal a row. Bytes that are not valid UTF-8 are replaced; the
    // default handler would throw and the row would not be kept.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<store::JobRow> UnwrittenRowOf(const std::string& line) {
    const Json json = Json::parse(line, nullptr, false);
    // A line broken off midway does not parse and ends here. The job_id is checked before anything
    // else because the catch block below reads it to name the row.
    if (!json.is_object() || !json.contains("job_id") || !json["job_id"].is_string()) {
        return Failure{"not a kept job row: " + line.substr(0, 80)};
    }
    try {
        store::JobRow row;
        // at() throws when a key is missing and the conversion throws when its type is wrong, so a
        // row is given back whole or not at all.
        row.jobId = json.at("job_id");
        row.station = json.at("station");
        row.host = json.at("host");
        row.program = json.at("program");
        row.version = json.at("version");
        row.process = {json.at("process_id"), json.at("process_start")};
        row.board = json.at("board");
        row.kind = json.at("kind");
        row.options = json.at("options");
        row.startedAt = json.at("started_at");
        row.endedAt = json.at("ended_at");
        row.seconds = json.at("seconds");
        row.result = json.at("result");
        row.status = json.at("status");
        row.messages = json.at("messages");
        row.identityAtStart = KeptIdentityOf(json.at("identity_at_start"));
        row.identityAtEnd = KeptIdentityOf(json.at("identity_at_end"));
        row.identityAction = json.at("identity_action");
        row.identityPool = json.at("identity_pool");
        row.recipe = json.at("recipe");
        row.recipeVersion = json.at("recipe_version");
        // The one top-level key that may be absent: a kept line without a label is accepted, with
        // an empty one.
        row.label = json.value("label", "");
        row.bytesWritten = json.at("bytes_written");
        row.sectorsErased = json.at("sectors_erased");
        row.sectorsSkipped = json.at("sectors_skipped");
        row.verified = json.at("verified");
        row.firstDifference = json.at("first_difference");
        for (const Json& file : json.at("files")) {
            row.files.push_back({file.at("role"), file.at("slot"), file.at("path"),
                                 file.at("address"), file.at("size"), file.at("sha256")});
        }
        return row;
    } catch (const Json::exception& error) {
        return Failure{"job row " + json["job_id"].get<std::string>() +
                       " kept cut short: " + error.what()};
    }
}

Result<void> UnwrittenRows::Keep(const store::JobRow& row) {
    const std::lock_guard lock(mutex_);
    // After the rows held before it, never ahead of them.
    held_.push_back(UnwrittenRowLine(row));
    return KeepHeldLocked();
}

Result<void> UnwrittenRows::KeepHeld() {
    const std::lock_guard lock(mutex_);
    return KeepHeldLocked();
}

Result<void> UnwrittenRows::KeepHeldLocked() {
    while (!held_.empty()) {
        if (auto appended = AppendJobRecord(path_, held_.front()); !appended) {
            return appended;
        }
        held_.erase(held_.begin());
    }
    return {};
}

std::size_t UnwrittenRows::count() {
    const std::lock_guard lock(mutex_);
    return LinesOf(path_).size() + held_.size();
}

std::size_t UnwrittenRows::held() {
    const std::lock_guard lock(mutex_);
    return held_.size();
}

Result<std::size_t> UnwrittenRows::WriteTo(store::RecordStore& store) {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> lines = LinesOf(path_);
    const std::size_t inFile = lines.size();
    lines.insert(lines.end(), held_.begin(), held_.end());
    std::size_t done = 0;  // lines dealt with: written, or set aside
    std::size_t written = 0;
    Result<void> stopped;
    for (; done < lines.size(); ++done) {
        const auto row = UnwrittenRowOf(lines[done]);
        if (!row) {
            // Not to be read (cut short by a crash): set aside for a person, never retried.
            (void)AppendJobRecord(path_ + ".unreadable", lines[done]);
            continue;
        }
        if (const auto ended = store.EndOrImport(*row); !ended) {
            stopped = ended.failure();
            break;
        }
        ++written;
    }
    // The held rows the store took are let go; the rest stay held.
    if (done > inFile) {
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(done - inFile));
    }
    if (done > 0 && inFile > 0) {
        // What is left stays for the next time; written rows are not written twice, and one
        // written again after a crash here is found there already.
        std::string rest;
        for (std::size_t i = std::min(done, inFile); i < inFile; ++i) {
            rest += lines[i] + "\n";
        }
        if (const auto replaced = platform::ReplaceFileContents(path_, rest.data(), rest.size());
            !replaced) {
            return replaced.failure();
        }
    }
    if (!stopped) {
        return stopped.failure();
    }
    return written;
}

}  // namespace veldmark
