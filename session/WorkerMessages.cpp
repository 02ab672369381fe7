#include "session/WorkerMessages.h"

#include <charconv>
#include <future>
#include <nlohmann/json.hpp>
#include <utility>

#include "flash/NorImageWriter.h"
#include "job/InputValidation.h"
#include "platform/TextUtil.h"
#include "session/JobFacts.h"
#include "session/JobRecord.h"

namespace veldmark {

namespace {

using Json = nlohmann::json;

// Two digits make a byte. The loop stops at the end of the array or of the text, whichever comes
// first: for four bytes and the text 0A1B2, bytes 0 and 1 become 0A and 1B, the odd digit is
// dropped, and bytes 2 and 3 keep what they held. A pair that does not start with a hex digit
// gives 0.
template <std::size_t N>
void FromHex(const std::string& hex, std::array<std::uint8_t, N>& bytes) {
    for (std::size_t i = 0; i < N && 2 * i + 1 < hex.size(); ++i) {
        std::uint8_t byte = 0;
        std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, byte, 16);
        bytes[i] = byte;
    }
}

// The three optional parts (identity at the end, first difference, identity note) are written when
// they are set; OutcomeFromJson takes an absent key to mean none.
Json OutcomeToJson(const JobOutcome& outcome) {
    Json files = Json::array();
    for (const JobFile& file : outcome.files) {
        // FileJson gives an ordered_json, a different type from Json, hence the conversion.
        files.push_back(Json(FileJson(StoredFileOf(file))));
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

// Expects a fresh outcome: files are appended, and an absent optional key does not clear an old
// value. ApplyBoardState resets the outcome before calling this.
void OutcomeFromJson(const Json& json, JobOutcome& outcome) {
    outcome.started = json.value("started", false);
    outcome.completed = json.value("completed", false);
    outcome.interrupted = json.value("interrupted", false);
    outcome.serialWarning = json.value("serial_warning", false);
    outcome.macWarning = json.value("mac_warning", false);
    outcome.identityUnread = json.value("identity_unread", false);
    outcome.captured = json.value("captured", false);
    for (const Json& entry : json.value("files", Json::array())) {
        const store::StoredFile file = StoredFileFromJson(entry);
        // The address travels as formatted text and is parsed back to a number; text that does not
        // parse becomes 0.
        outcome.files.push_back({file.role, file.slot, file.path,
                                 ParseFormattedAddress(file.address).value_or(0), file.size,
                                 file.sha256});
    }
    // The type of the default decides the type that is read. A plain 0u here would cut byte counts
    // of 4 GiB and more down to 32 bits.
    outcome.bytesWritten = json.value("bytes_written", std::uint64_t{0});
    outcome.sectorsErased = json.value("sectors_erased", 0u);
    outcome.sectorsSkipped = json.value("sectors_skipped", 0u);
    if (json.contains("identity_at_end")) {
        // The array is created before it is filled, because FromHex writes into existing bytes.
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

// The partition start, block size and sector size of the system data are not among these keys;
// they come back from the worker in the board state.
Json JobToJson(const FlashJob& job) {
    Json slots = Json::array();
    for (int slot = 0; slot < kSlotCount; ++slot) {
        Json entry = {{"enabled", job.slotEnabled[slot]},
                      {"file", job.slotFile[slot]},
                      {"address", job.slotAddress[slot]},
                      {"size", job.slotSize[slot]},
                      {"end", job.slotEnd[slot]}};
        // The bytes of the image do not go into the line, just the handle and size by which
        // JobFromJson opens the shared snapshot. The snapshot must therefore still exist when the
        // worker reads the task. The hash is a shared future, so get() waits here until it has
        // been computed; a future that is not valid is sent as an empty hash.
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

// Success shows in problem, not in the return value: on failure the job comes back filled up to
// the slot that failed, with the remaining fields at their defaults. The string is not cleared
// here, so it should be empty on entry.
FlashJob JobFromJson(const Json& json, std::string& problem) {
    FlashJob job;
    job.legacySdkMode = json.value("legacy_sdk", false);
    job.chipErase = json.value("chip_erase", false);
    job.writeSystemData = json.value("system_data", false);
    job.verifyAfterWrite = json.value("verify", false);
    job.skipUnchanged = json.value("skip_unchanged", false);
    const Json slots = json.value("slots", Json::array());
    // Bounded by both counts: extra slots in the message are ignored, and slots it lacks keep
    // their defaults.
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
            // The hash is already known, but the field is a future, so a promise is fulfilled at
            // once and its future stored; get() on it then returns without waiting.
            if (const std::string sha256 = shared.value("sha256", ""); !sha256.empty()) {
                std::promise<std::string> known;
                known.set_value(sha256);
                snapshot->sha256 = known.get_future().share();
            }
            snapshot->sharedHandle = shared.value("handle", "");
            snapshot->sharedSize = shared.value("size", std::size_t{0});
            // Opened before it is put into the job, so a slot has a snapshot only once its shared
            // data could be opened. The path, handle and size must be set by now, since the call
            // receives nothing but the snapshot.
            if (const auto opened = OpenSharedSnapshot(*snapshot); !opened) {
                problem = opened.reason();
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

// What a worker learns or changes while it runs: the outcome, the system data record and the three
// partition values. ApplyBoardState is its counterpart.
Json BoardStateToJson(const JobOutcome& outcome, const SystemDataRecord& systemData,
                      const FlashJob& job) {
    return {{"outcome", OutcomeToJson(outcome)},
            {"system_data", platform::LowerHex(systemData.data(), systemData.size())},
            {"sys_start", job.sysPartitionStart},
            {"sys_block", job.sysBlockSize},
            {"sys_sector", job.sysSectorSize}};
}

// The outcome is replaced as a whole, so each state sent has to be complete and not a list of
// changes. The system data is overwritten in place: if the key is missing, the earlier bytes
// remain. A missing partition value becomes kPartitionUnknown.
void ApplyBoardState(const Json& json, JobContext& context) {
    context.outcome = JobOutcome{};
    OutcomeFromJson(json.value("outcome", Json::object()), context.outcome);
    FromHex(json.value("system_data", ""), context.systemData);
    context.job.sysPartitionStart = json.value("sys_start", kPartitionUnknown);
    context.job.sysBlockSize = json.value("sys_block", kPartitionUnknown);
    context.job.sysSectorSize = json.value("sys_sector", kPartitionUnknown);
}

// Line feeds inside strings are escaped by dump, so the one added here is the only one and marks
// the end of the message. Invalid UTF-8, as a path or an error text might hold, is replaced
// instead of throwing.
std::string Line(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

constexpr std::pair<BoardTask::Kind, const char*> kTaskNames[] = {
    {BoardTask::Kind::Job, "job"},
    {BoardTask::Kind::Provision, "provision"},
    {BoardTask::Kind::Identity, "identity"},
    {BoardTask::Kind::Compare, "compare"}};

}  // namespace

std::string TaskLine(const BoardTask& task) {
    const char* name = "job";
    for (const auto& [kind, text] : kTaskNames) {
        if (kind == task.kind) {
            name = text;
        }
    }
    Json json = {{"task", name},         {"board", task.board},        {"sdk", task.sdkPath},
                 {"job_id", task.jobId}, {"job", JobToJson(task.job)}, {"station", task.station},
                 {"host", task.host}};
    if (task.kind == BoardTask::Kind::Provision) {
        json["provision"] = {{"pool", task.provision.pool},
                             {"replace", task.provision.replace},
                             {"reason", task.provision.reason},
                             {"wait_to_issue", task.waitToIssue}};
        json["store"] = task.storeUrl ? Json(*task.storeUrl) : Json();
        json["command"] = task.command;
    }
    return Line(json);
}

std::optional<BoardTask> TaskOfLine(const std::string& line, std::string& problem) {
    const Json json = Json::parse(line, nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    BoardTask task;
    const std::string name = json.value("task", "");
    for (const auto& [kind, text] : kTaskNames) {
        if (name == text) {
            task.kind = kind;
        }
    }
    task.board = json.value("board", 0);
    task.sdkPath = json.value("sdk", "");
    task.jobId = json.value("job_id", "");
    task.station = json.value("station", "");
    task.host = json.value("host", "");
    if (json.contains("store") && json["store"].is_string()) {
        task.storeUrl = json["store"].get<std::string>();
    }
    task.command = json.value("command", "");
    if (task.kind == BoardTask::Kind::Provision) {
        const Json provision = json.value("provision", Json::object());
        task.provision.pool = provision.value("pool", "");
        task.provision.replace = provision.value("replace", false);
        task.provision.reason = provision.value("reason", "");
        task.waitToIssue = provision.value("wait_to_issue", false);
    } else if (task.kind == BoardTask::Kind::Job || task.kind == BoardTask::Kind::Compare) {
        task.job = JobFromJson(json.value("job", Json::object()), problem);
    }
    return task;
}

// Unknown becomes an empty object, which ParentWordOf reads as Unknown again, so every word
// survives the round trip.
std::string ParentLine(ParentWord word) {
    switch (word) {
        case ParentWord::Yes:
        case ParentWord::No:
            return Line({{"answer", word == ParentWord::Yes}});
        case ParentWord::Stop:
            return Line({{"stop", true}});
        case ParentWord::Issue:
            return Line({{"issue", true}});
        case ParentWord::Unknown:
            break;
    }
    return Line(Json::object());
}

ParentWord ParentWordOf(const std::string& line) {
    const Json message = Json::parse(line, nullptr, false);
    if (!message.is_object()) {
        return ParentWord::Unknown;
    }
    // For stop and issue the presence of the key is enough and its value is not looked at. Stop is
    // tested first, so it wins in a line that holds several keys.
    if (message.contains("stop")) {
        return ParentWord::Stop;
    }
    if (message.contains("issue")) {
        return ParentWord::Issue;
    }
    if (message.contains("answer")) {
        const Json& answer = message["answer"];
        // Anything but a literal true counts as No: an answer of 1 or "yes" does not give consent.
        return answer.is_boolean() && answer.get<bool>() ? ParentWord::Yes : ParentWord::No;
    }
    return ParentWord::Unknown;
}

// Keeps pointers, not copies, so the three objects must outlive the last SetStatusText or TellEnd.
// In return each of those calls sends the values as they stand at that moment.
void WorkerDisplay::TellStateOf(const JobOutcome& outcome, const SystemDataRecord& systemData,
                                const FlashJob& job) {
    const std::lock_guard lock(mutex_);
    outcome_ = &outcome;
    systemData_ = &systemData;
    job_ = &job;
}

// The lock keeps lines from different threads whole. The flush matters as much: without it a line
// could sit in the stream's buffer while the reader waits for it.
void WorkerDisplay::Tell(const std::string& line) {
    const std::lock_guard lock(mutex_);
    std::fputs(line.c_str(), output_);
    std::fflush(output_);
}

void WorkerDisplay::SetStatusText(const std::string& text) {
    Json message = {{"status", text}};
    // With each status the parent also gets the state so far, so it holds a recent one even if no
    // end line ever follows. Before TellStateOf has been called the text goes alone.
    if (outcome_ != nullptr) {
        message["so_far"] = BoardStateToJson(*outcome_, *systemData_, *job_);
    }
    Tell(Line(message));
}

void WorkerDisplay::SetProgressPosition(int position) {
    Tell(Line({{"progress", position}}));
}

void WorkerDisplay::LockControls() {
    Tell(Line({{"lock", true}}));
}

void WorkerDisplay::UnlockControls() {
    Tell(Line({{"unlock", true}}));
}

void WorkerDisplay::SetErrorReason(const std::string& reason) {
    Tell(Line({{"reason", reason}}));
}

void WorkerDisplay::ShowErrorBox(int id, const std::string& text) {
    Tell(Line({{"error", id}, {"text", text}}));
}

// The question has to be out before answer_ is called, or the worker would wait for a reply to
// something the parent has not seen.
bool WorkerDisplay::AskYesNo(const std::string& text) {
    Tell(Line({{"ask", text}}));
    return answer_();
}

// Not a display call: PlayWorkerLine reports it to its caller as ToldLedger and leaves the display
// alone.
void WorkerDisplay::TellToldLedger() {
    Tell(Line({{"told_ledger", true}}));
}

// Without a state the object is empty; the parent then resets its outcome and sets the partition
// values to unknown, but keeps its system data.
void WorkerDisplay::TellEnd() {
    Tell(Line({{"end", outcome_ != nullptr ? BoardStateToJson(*outcome_, *systemData_, *job_)
                                           : Json::object()}}));
}

// Takes one line through one branch, the first whose key is present, and tells the caller what
// kind it was. Text that is not a JSON object gives a default WorkerWord and touches neither
// display nor context.
WorkerWord PlayWorkerLine(const std::string& line, JobContext& context) {
    const Json message = Json::parse(line, nullptr, false);
    if (!message.is_object()) {
        return {};
    }
    JobDisplay& display = context.display;
    WorkerWord word{WorkerWord::Kind::DisplayCall};
    if (message.contains("status")) {
        display.SetStatusText(message["status"].get<std::string>());
    } else if (message.contains("progress")) {
        display.SetProgressPosition(message["progress"].get<int>());
    } else if (message.contains("lock")) {
        display.LockControls();
    } else if (message.contains("unlock")) {
        display.UnlockControls();
    } else if (message.contains("reason")) {
        display.SetErrorReason(message["reason"].get<std::string>());
    } else if (message.contains("error")) {
        display.ShowErrorBox(message["error"].get<int>(), message.value("text", ""));
    } else if (message.contains("told_ledger")) {
        word.kind = WorkerWord::Kind::ToldLedger;
    } else if (message.contains("ask")) {
        word.kind = WorkerWord::Kind::Asked;
        // Holds up this call until the display has its answer. The answer is handed to the caller
        // in the word; nothing here sends it to the worker, which is waiting for it.
        word.answer = display.AskYesNo(message["ask"].get<std::string>());
    } else if (message.contains("end")) {
        ApplyBoardState(message["end"], context);
        word.kind = WorkerWord::Kind::Ended;
    } else {
        word.kind = WorkerWord::Kind::Unknown;
    }
    // Tested apart from the chain above because it accompanies another key. The display call has
    // been made by then, so during SetStatusText the context still holds the previous state.
    if (message.contains("so_far")) {
        ApplyBoardState(message["so_far"], context);
    }
    return word;
}

}  // namespace veldmark
