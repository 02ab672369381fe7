#include "session/JobFacts.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "flash/IdentityText.h"
#include "flash/SystemData.h"
#include "job/InputValidation.h"
#include "platform/TextUtil.h"
#include "platform/UtcTime.h"
#include "session/JobRows.h"

namespace veldmark {

namespace {

using Ordered = nlohmann::ordered_json;
using std::chrono::floor;
using std::chrono::milliseconds;

// The record keeps its keys in the order written; the store's text keeps them sorted, as it
// always has. Both come from here.
template <class Json>
Json OptionsAs(const JobOptions& options) {
    // A braced list whose entries are all pairs led by a string becomes a JSON object. As
    // nlohmann::json the keys come out as chip_erase, skip_unchanged, system_data, verify; as
    // Ordered they stay as listed here.
    return {{"chip_erase", options.chipErase},
            {"system_data", options.writeSystemData},
            {"verify", options.verifyAfterWrite},
            {"skip_unchanged", options.skipUnchanged}};
}

template <class Json>
Json MessagesAs(const std::vector<JobMessage>& messages) {
    // Made an array at once, so that a job without messages gives [] and not null.
    Json list = Json::array();
    for (const JobMessage& message : messages) {
        // The test is for an id being there, not for its value: an id of 0 is written as 0, a
        // missing one as null.
        Json entry = {{"id", message.id ? Json(*message.id) : Json()}, {"text", message.text}};
        if (!message.reason.empty()) {
            entry["reason"] = message.reason;
        }
        if (message.warning) {
            entry["warning"] = true;
        }
        list.push_back(std::move(entry));
    }
    return list;
}

std::string StoredText(const nlohmann::json& json) {
    // The replace handler swaps bytes that are not valid UTF-8 for U+FFFD. The default handler
    // would throw, and one bad byte in a message would keep the row from being made.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string StoreTimeOf(std::chrono::system_clock::time_point time) {
    // What lies below a millisecond is dropped, not rounded: 12.3459 s becomes 12.345 s.
    return platform::UtcText(floor<milliseconds>(time), platform::kStoreTime);
}

Ordered IdentityJson(const std::optional<store::IdentitySeen>& identity) {
    if (!identity) {
        // Null says that no identity was seen, which is not the same as one seen with invalid
        // fields.
        return nullptr;
    }
    return {{"serial", identity->serialHex},
            {"serial_valid", identity->serialValid},
            {"mac", identity->mac},
            {"mac_valid", identity->macValid}};
}

}  // namespace

JobOptions OptionsOf(const FlashJob& job) {
    JobOptions options;
    // legacySdkMode does not appear among the options' JSON keys; it reaches the record through
    // KindOf, as the job's kind.
    options.legacySdkMode = job.legacySdkMode;
    options.chipErase = job.chipErase;
    options.writeSystemData = job.writeSystemData;
    options.slotEnabled = job.slotEnabled;
    options.verifyAfterWrite = job.verifyAfterWrite;
    options.skipUnchanged = job.skipUnchanged;
    return options;
}

store::JobKind KindOf(const JobOptions& options) {
    // Only these two kinds come from options. Provision, which AddOutcome tests for, has to be put
    // into the facts by the caller.
    return options.legacySdkMode ? store::JobKind::SdkRestore : store::JobKind::Image;
}

std::vector<JobMessage> JobMessagesOf(const JobOutcome& outcome,
                                      const std::vector<ShownMessage>& shown) {
    std::vector<JobMessage> messages;
    for (const ShownMessage& message : shown) {
        messages.push_back({message.id, message.text, message.reason});
    }
    // The identity warnings the job ended with: no box of their own, but a script reading the
    // record must find them where it looks for what went wrong.
    const auto& note = outcome.identity;
    const std::pair<bool, std::string> warnings[] = {
        {outcome.serialWarning, platform::Trim(kInvalidSerialWarning)},
        {outcome.macWarning, platform::Trim(kInvalidMacWarning)},
        {outcome.identityUnread, kIdentityUnreadWarning},
        {note && note->duplicate(), note ? IdentityClashText(*note) : ""},
        {note && note->nothingRetired, kNothingRetiredWarning},
        {outcome.takenOut, kTakenOutText}};
    for (const auto& [warned, text] : warnings) {
        if (warned) {
            messages.push_back({std::nullopt, text, "", true});
        }
    }
    return messages;
}

void AddOutcome(JobFacts& facts, const FlashJob& job, const JobOutcome& outcome,
                const SystemDataRecord& identity, const std::string& status,
                const std::vector<ShownMessage>& shown) {
    facts.options = OptionsOf(job);
    facts.files = outcome.files;
    facts.result = ResultOf(outcome, !shown.empty());
    facts.status = outcome.takenOut ? kTakenOutText : FinalStatusText(outcome, status, shown);
    facts.messages = JobMessagesOf(outcome, shown);
    facts.firstDifference = outcome.firstDifference;
    if (outcome.captured) {
        facts.identityAtStart = IdentitySeenOf(identity.data());
    }
    facts.identity = outcome.identity;
    if (outcome.identityAtEnd) {
        facts.identityAtEnd = IdentitySeenOf(outcome.identityAtEnd->data());
    } else if (const auto& note = outcome.identity) {
        // What the ledger was told the board carries at the end: provisioning read it back
        // there, as the text it wrote.
        if (facts.kind == store::JobKind::Provision) {
            facts.identityAtEnd =
                store::IdentitySeen{note->serialHex, note->serialText, true, note->mac, true};
        } else if (!note->serialHex.empty()) {
            facts.identityAtEnd = store::IdentitySeen{
                note->serialHex, PrintableOfHex(note->serialHex), true, note->mac, true};
        }
    }
    facts.bytesWritten = outcome.bytesWritten;
    facts.sectorsErased = outcome.sectorsErased;
    facts.sectorsSkipped = outcome.sectorsSkipped;
    facts.verified = job.verifyAfterWrite && outcome.completed && shown.empty();
}

Ordered RecordLineOf(const JobFacts& facts) {
    Ordered files = Ordered::array();
    for (const JobFile& file : facts.files) {
        files.push_back(FileJson(StoredFileOf(file)));
    }
    Ordered record = {
        {"time", platform::UtcText(floor<milliseconds>(facts.started), platform::kRecordTime)},
        {"job_id", facts.jobId},
        {"program", facts.program},
        {"version", facts.version},
        {"board", facts.board},
        {"job", store::JobKindText(facts.kind)},
        {"options", OptionsJson(facts.options)},
        {"files", std::move(files)},
        {"identity", IdentityJson(facts.identityAtStart)},
        {"result", store::JobResultText(facts.result)},
        {"status", facts.status},
        {"errors", MessagesAs<Ordered>(facts.messages)},
    };
    if (facts.firstDifference) {
        record["first_difference"] = FormatAddress(*facts.firstDifference);
    }
    record["seconds"] = facts.seconds;
    // What a row completed from this line alone needs (a station killed between the line and
    // the row): the identity the board carries at the end, and what the job did to it.
    if (facts.identityAtEnd) {
        record["identity_at_end"] = IdentityJson(facts.identityAtEnd);
    }
    record["bytes_written"] = facts.bytesWritten;
    record["sectors_erased"] = facts.sectorsErased;
    record["sectors_skipped"] = facts.sectorsSkipped;
    record["verified"] = facts.verified;
    if (!facts.recipe.name.empty()) {
        record["recipe"] = RecipeJson(facts.recipe);
    }
    if (facts.identity) {
        record["provisioning"] = IdentityNoteJson(*facts.identity);
    }
    return record;
}

store::JobRow StoreRowOf(const JobFacts& facts) {
    store::JobRow row;
    row.jobId = facts.jobId;
    row.program = facts.program;
    row.version = facts.version;
    row.station = facts.station;
    row.host = facts.host;
    row.process = facts.process;
    row.board = facts.board;
    row.kind = store::JobKindText(facts.kind);
    row.options = StoredText(OptionsAs<nlohmann::json>(facts.options));
    row.startedAt = StoreTimeOf(facts.started);
    row.result = store::JobResultText(facts.result);
    row.recipe = facts.recipe.name;
    row.recipeVersion = facts.recipe.version;
    // JobRecorder::Begin comes through here with fresh facts. They already hold an end time and
    // seconds, taken when they were made, which must not reach a row whose job is still running.
    if (facts.result == store::JobResult::Running) {
        return row;
    }
    row.endedAt = StoreTimeOf(facts.ended);
    row.seconds = facts.seconds;
    row.status = facts.status;
    row.messages = StoredText(MessagesAs<nlohmann::json>(facts.messages));
    if (facts.firstDifference) {
        row.firstDifference = FormatAddress(*facts.firstDifference);
    }
    row.identityAtStart = facts.identityAtStart;
    row.identityAtEnd = facts.identityAtEnd;
    if (facts.identity) {
        row.identityAction = facts.identity->action;
        row.identityPool = facts.identity->pool;
    }
    row.bytesWritten = facts.bytesWritten;
    row.sectorsErased = facts.sectorsErased;
    row.sectorsSkipped = facts.sectorsSkipped;
    row.verified = facts.verified;
    for (const JobFile& file : facts.files) {
        row.files.push_back(StoredFileOf(file));
    }
    return row;
}

Ordered OptionsJson(const JobOptions& options) {
    return OptionsAs<Ordered>(options);
}

store::StoredFile StoredFileOf(const JobFile& file) {
    // A relative path is resolved when this is called, so the current folder must still be the one
    // the path was given against.
    return {file.role, file.slot,  AbsolutePath(file.path), FormatAddress(file.address),
            file.size, file.sha256};
}

Ordered FileJson(const store::StoredFile& file) {
    Ordered entry = {{"role", file.role}};
    // Slot 0 is left out, and StoredFileFromJson reads the missing key back as 0.
    if (file.slot > 0) {
        entry["slot"] = file.slot;
    }
    entry["path"] = file.path;
    entry["address"] = file.address;
    entry["size"] = file.size;
    entry["sha256"] = file.sha256;
    return entry;
}

Ordered RecipeJson(const store::RecipeName& recipe) {
    return {{"name", recipe.name},
            {"version", recipe.version > 0 ? Ordered(recipe.version) : Ordered()}};
}

std::optional<store::RecipeName> RecipeFromJson(const nlohmann::json& json) {
    if (!json.is_object() || !json.contains("name") || !json["name"].is_string()) {
        return std::nullopt;
    }
    // Taken as JSON first because RecipeJson writes null for version 0, and asking value() for a
    // number would throw on null. Null, missing or non-integer versions all give 0.
    const auto& version = json.value("version", nlohmann::json());
    return store::RecipeName{json["name"].get<std::string>(),
                             version.is_number_integer() ? version.get<std::int64_t>() : 0};
}

store::StoredFile StoredFileFromJson(const nlohmann::json& json) {
    // value() throws on anything but an object, so other JSON gives an empty entry here.
    if (!json.is_object()) {
        return {};
    }
    // The type of each default sets the type read. The 64-bit zero for size matters: 5,000,000,000
    // would not fit an int.
    return {json.value("role", ""),
            json.value("slot", 0),
            json.value("path", ""),
            json.value("address", ""),
            json.value("size", std::uint64_t{0}),
            json.value("sha256", "")};
}

}  // namespace veldmark
