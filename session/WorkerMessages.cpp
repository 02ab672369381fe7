#include "session/WorkerMessages.h"

#include <charconv>
#include <future>
#include <nlohmann/json.hpp>

#include "flash/NorImageWriter.h"
#include "platform/TextUtil.h"
#include "session/JobRecord.h"

namespace veldmark {

namespace {

using Json = nlohmann::json;

template <std::size_t N>
void FromHex(const std::string& hex, std::array<std::uint8_t, N>& bytes) {
    for (std::size_t i = 0; i < N && 2 * i + 1 < hex.size(); ++i) {
        std::uint8_t byte = 0;
        std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, byte, 16);
        bytes[i] = byte;
    }
}

Json OutcomeToJson(const JobOutcome& outcome) {
    Json files = Json::array();
    for (const JobFile& file : outcome.files) {
        files.push_back({{"role", file.role},
                         {"slot", file.slot},
                         {"path", file.path},
                         {"address", file.address},
                         {"size", file.size},
                         {"sha256", file.sha256}});
    }
    Json json = {{"started", outcome.started},
                 {"completed", outcome.completed},
                 {"interrupted", outcome.interrupted},
                 {"serial_warning", outcome.serialWarning},
                 {"mac_warning", outcome.macWarning},
                 {"identity_unread", outcome.identityUnread},
                 {"captured", outcome.captured},
                 {"files", files},
                 {"bytes_written", outcome.bytesWritten},
                 {"sectors_erased", outcome.sectorsErased},
                 {"sectors_skipped", outcome.sectorsSkipped}};
    if (outcome.identityAtEnd) {
        json["identity_at_end"] =
            platform::LowerHex(outcome.identityAtEnd->data(), outcome.identityAtEnd->size());
    }
    if (outcome.firstDifference) {
        json["first_difference"] = *outcome.firstDifference;
    }
    if (const auto& note = outcome.identity) {
        json["identity"] = IdentityNoteJson(*note);
    }
    return json;
}

void OutcomeFromJson(const Json& json, JobOutcome& outcome) {
    outcome.started = json.value("started", false);
    outcome.completed = json.value("completed", false);
    outcome.interrupted = json.value("interrupted", false);
    outcome.serialWarning = json.value("serial_warning", false);
    outcome.macWarning = json.value("mac_warning", false);
    outcome.identityUnread = json.value("identity_unread", false);
    outcome.captured = json.value("captured", false);
    for (const Json& file : json.value("files", Json::array())) {
        outcome.files.push_back({file.value("role", ""), file.value("slot", 0),
                                 file.value("path", ""), file.value("address", 0u),
                                 file.value("size", std::uint64_t{0}), file.value("sha256", "")});
    }
    outcome.bytesWritten = json.value("bytes_written", std::uint64_t{0});
    outcome.sectorsErased = json.value("sectors_erased", 0u);
    outcome.sectorsSkipped = json.value("sectors_skipped", 0u);
    if (json.contains("identity_at_end")) {
        outcome.identityAtEnd.emplace();
        FromHex(json["identity_at_end"].get<std::string>(), *outcome.identityAtEnd);
    }
    if (json.contains("first_difference")) {
        outcome.firstDifference = json["first_difference"].get<std::uint32_t>();
    }
    if (json.contains("identity")) {
        outcome.identity = IdentityNoteFromJson(json["identity"]);
    }
}

}  // namespace

Json JobToJson(const FlashJob& job) {
    Json slots = Json::array();
    for (int slot = 0; slot < kSlotCount; ++slot) {
        Json entry = {{"enabled", job.slotEnabled[slot]},
                      {"file", job.slotFile[slot]},
                      {"address", job.slotAddress[slot]},
                      {"size", job.slotSize[slot]},
                      {"end", job.slotEnd[slot]}};
        if (const auto& snapshot = job.slotSnapshots[slot]) {
            entry["snapshot"] = {{"path", snapshot->path},
                                 {"length", snapshot->length},
                                 {"sha256", snapshot->sha256.valid() ? snapshot->sha256.get() : ""},
                                 {"handle", snapshot->sharedHandle},
                                 {"size", snapshot->sharedSize}};
        }
        slots.push_back(entry);
    }
    return {{"legacy_sdk", job.legacySdkMode},
            {"chip_erase", job.chipErase},
            {"system_data", job.writeSystemData},
            {"verify", job.verifyAfterWrite},
            {"skip_unchanged", job.skipUnchanged},
            {"slots", slots},
            {"rom", job.romPath},
            {"sys", job.sysPath},
            {"sys_size", job.sysFileSize},
            {"progress_total", job.progressTotal},
            {"progress_count", job.progressCount}};
}

FlashJob JobFromJson(const Json& json, std::string& problem) {
    FlashJob job;
    job.legacySdkMode = json.value("legacy_sdk", false);
    job.chipErase = json.value("chip_erase", false);
    job.writeSystemData = json.value("system_data", false);
    job.verifyAfterWrite = json.value("verify", false);
    job.skipUnchanged = json.value("skip_unchanged", false);
    const Json slots = json.value("slots", Json::array());
    for (int slot = 0; slot < kSlotCount && slot < static_cast<int>(slots.size()); ++slot) {
        const Json& entry = slots[static_cast<std::size_t>(slot)];
        job.slotEnabled[slot] = entry.value("enabled", false);
        job.slotFile[slot] = entry.value("file", "");
        job.slotAddress[slot] = entry.value("address", 0u);
        job.slotSize[slot] = entry.value("size", 0u);
        job.slotEnd[slot] = entry.value("end", 0u);
        if (entry.contains("snapshot")) {
            const Json& shared = entry["snapshot"];
            auto snapshot = std::make_shared<ImageSnapshot>();
            snapshot->path = shared.value("path", "");
            snapshot->length = shared.value("length", 0u);
            if (const std::string sha256 = shared.value("sha256", ""); !sha256.empty()) {
                std::promise<std::string> known;
                known.set_value(sha256);
                snapshot->sha256 = known.get_future().share();
            }
            snapshot->sharedHandle = shared.value("handle", "");
            snapshot->sharedSize = shared.value("size", std::size_t{0});
            if (!OpenSharedSnapshot(*snapshot, problem)) {
                return job;
            }
            job.slotSnapshots[slot] = std::move(snapshot);
        }
    }
    job.romPath = json.value("rom", "");
    job.sysPath = json.value("sys", "");
    job.sysFileSize = json.value("sys_size", 0);
    job.progressTotal = json.value("progress_total", 0);
    job.progressCount = json.value("progress_count", 0);
    return job;
}

Json BoardStateToJson(const JobOutcome& outcome, const SystemDataRecord& systemData,
                      const FlashJob& job) {
    return {{"outcome", OutcomeToJson(outcome)},
            {"system_data", platform::LowerHex(systemData.data(), systemData.size())},
            {"sys_start", job.sysPartitionStart},
            {"sys_block", job.sysBlockSize},
            {"sys_sector", job.sysSectorSize}};
}

void ApplyBoardState(const Json& json, JobContext& context) {
    context.outcome = JobOutcome{};
    OutcomeFromJson(json.value("outcome", Json::object()), context.outcome);
    FromHex(json.value("system_data", ""), context.systemData);
    context.job.sysPartitionStart = json.value("sys_start", kPartitionUnknown);
    context.job.sysBlockSize = json.value("sys_block", kPartitionUnknown);
    context.job.sysSectorSize = json.value("sys_sector", kPartitionUnknown);
}

std::string MessageLine(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace veldmark
