#include "session/BoardWorker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "device/DeviceLibraryLoader.h"
#include "flash/NorImageWriter.h"
#include "platform/BoardWorkers.h"
#include "platform/StopRequests.h"
#include "res/StringTable.h"
#include "session/JobSession.h"
#include "store/StoreLocation.h"

namespace veldmark {

namespace {

using Json = nlohmann::json;

std::string Hex(const std::uint8_t* bytes, std::size_t size) {
    std::string hex;
    for (std::size_t i = 0; i < size; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        hex += pair;
    }
    return hex;
}

template <std::size_t N>
void FromHex(const std::string& hex, std::array<std::uint8_t, N>& bytes) {
    for (std::size_t i = 0; i < N && 2 * i + 1 < hex.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    }
}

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
                                 {"sha256", snapshot->sha256},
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
            snapshot->sha256 = shared.value("sha256", "");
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
        json["identity_at_end"] = Hex(outcome.identityAtEnd->data(), outcome.identityAtEnd->size());
    }
    if (outcome.firstDifference) {
        json["first_difference"] = *outcome.firstDifference;
    }
    if (const auto& note = outcome.identity) {
        json["identity"] = {{"action", note->action},
                            {"serial", note->serialHex},
                            {"serial_text", note->serialText},
                            {"mac", note->mac},
                            {"pool", note->pool},
                            {"duplicate", note->duplicate},
                            {"retired_serial", note->retiredSerialHex},
                            {"retired_mac", note->retiredMac}};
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
        const Json& note = json["identity"];
        outcome.identity =
            IdentityNote{note.value("action", ""),         note.value("serial", ""),
                         note.value("serial_text", ""),    note.value("mac", ""),
                         note.value("pool", ""),           note.value("duplicate", false),
                         note.value("retired_serial", ""), note.value("retired_mac", "")};
    }
}

std::string Line(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// The lines a worker writes, as they come, for the parent's thread that waits for them.
class WorkerLines {
  public:
    explicit WorkerLines(platform::ChildProcess& child)
        : reader_([this, &child] {
              char buffer[4096];
              std::string partial;
              for (std::size_t got; (got = child.Read(buffer, sizeof buffer)) > 0;) {
                  partial.append(buffer, got);
                  for (auto end = partial.find('\n'); end != std::string::npos;
                       end = partial.find('\n')) {
                      Push(partial.substr(0, end));
                      partial.erase(0, end + 1);
                  }
              }
              const std::lock_guard lock(mutex_);
              ended_ = true;
              ready_.notify_all();
          }) {}
    ~WorkerLines() { reader_.join(); }

    enum class Got { Line, Silence, End };
    // The next line, waiting up to wait: Silence when none came, End when there are no more.
    Got Next(std::string& line, std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, wait, [this] { return !lines_.empty() || ended_; });
        if (!lines_.empty()) {
            line = std::move(lines_.front());
            lines_.pop_front();
            return Got::Line;
        }
        return ended_ ? Got::End : Got::Silence;
    }

  private:
    void Push(std::string line) {
        const std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
        ready_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> lines_;
    bool ended_ = false;
    std::thread reader_;
};

// A worker's display: each call a JSON line on output, a question answered by the parent.
class WorkerDisplay final : public JobDisplay {
  public:
    WorkerDisplay(std::FILE* input, std::FILE* output) : input_(input), output_(output) {}

    void SetStatusText(const std::string& text) override { Tell({{"status", text}}); }
    void SetProgressPosition(int position) override { Tell({{"progress", position}}); }
    void LockControls() override { Tell({{"lock", true}}); }
    void UnlockControls() override { Tell({{"unlock", true}}); }
    void SetErrorReason(const std::string& reason) override { Tell({{"reason", reason}}); }
    void ShowErrorBox(int id, const std::string& text) override {
        Tell({{"error", id}, {"text", text}});
    }
    bool AskYesNo(const std::string& text) override {
        Tell({{"ask", text}});
        char answer[256] = {};
        return std::fgets(answer, sizeof answer, input_) != nullptr &&
               Json::parse(answer, nullptr, false).value("answer", false);
    }
    void Tell(const Json& json) {
        const std::lock_guard lock(mutex_);
        std::fputs(Line(json).c_str(), output_);
        std::fflush(output_);
    }

  private:
    std::mutex mutex_;
    std::FILE* input_;
    std::FILE* output_;
};

Json TaskToJson(const BoardTask& task) {
    Json json = {{"task", task.kind == BoardTask::Kind::Job ? "job" : "provision"},
                 {"board", task.board},
                 {"sdk", task.sdkPath},
                 {"job_id", task.jobId},
                 {"job", JobToJson(task.job)},
                 {"station", task.station},
                 {"host", task.host}};
    if (task.kind == BoardTask::Kind::Provision) {
        json["provision"] = {{"pool", task.provision.pool},
                             {"replace", task.provision.replace},
                             {"reason", task.provision.reason}};
        json["store"] = task.storeUrl ? Json(*task.storeUrl) : Json();
    }
    return json;
}

// The handles of the job's snapshots' shared bytes, for the worker to inherit.
std::vector<std::string> SharedHandles(const FlashJob& job) {
    std::vector<std::string> handles;
    for (const auto& snapshot : job.slotSnapshots) {
        if (snapshot && !snapshot->sharedHandle.empty()) {
            handles.push_back(snapshot->sharedHandle);
        }
    }
    return handles;
}

}  // namespace

void RunInWorker(JobContext& context, const BoardTask& task, std::chrono::seconds silence,
                 const std::string& program) {
    JobDisplay& display = context.display;
    JobOutcome& outcome = context.outcome;
    std::string reason;
    const auto fail = [&](const std::string& why) {
        outcome.started = true;
        outcome.completed = false;
        ShowErrorWithReason(display, why, ids::kBoardProcessEnded, task.board);
    };
    auto child = platform::ChildProcess::Start(program, {kBoardWorkerArgument},
                                               SharedHandles(task.job), reason);
    if (!child) {
        fail("the board's process could not start: " + reason);
        return;
    }
    child->Write(Line(TaskToJson(task)));
    WorkerLines lines(*child);
    auto lastWord = std::chrono::steady_clock::now();
    bool stopPassedOn = false;
    bool ended = false;
    std::string why;
    for (;;) {
        if (!stopPassedOn && context.stopRequested && context.stopRequested()) {
            child->RequestStop(platform::StopRequested());
            stopPassedOn = true;
        }
        std::string line;
        const auto got = lines.Next(line, std::chrono::milliseconds(100));
        if (got == WorkerLines::Got::End) {
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (got == WorkerLines::Got::Silence) {
            if (silence.count() > 0 && now - lastWord >= silence) {
                why = "no word from the board for " + std::to_string(silence.count()) + " s";
                child->Kill();
            }
            continue;
        }
        lastWord = now;
        const Json message = Json::parse(line, nullptr, false);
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
        } else if (message.contains("ask")) {
            const bool yes = display.AskYesNo(message["ask"].get<std::string>());
            child->Write(Line({{"answer", yes}}));
        } else if (message.contains("end")) {
            const Json& end = message["end"];
            OutcomeFromJson(end.value("outcome", Json::object()), outcome);
            FromHex(end.value("system_data", ""), context.systemData);
            context.job.sysPartitionStart = end.value("sys_start", kPartitionUnknown);
            context.job.sysBlockSize = end.value("sys_block", kPartitionUnknown);
            context.job.sysSectorSize = end.value("sys_sector", kPartitionUnknown);
            ended = true;
        }
    }
    const std::string how = child->Wait();
    if (!ended) {
        fail(why.empty() ? "the board's process ended: " + how : why);
    }
}

int RunBoardWorker(std::FILE* input, std::FILE* output) {
    char first[1 << 16];
    std::string text;
    while (std::fgets(first, sizeof first, input) != nullptr) {
        text += first;
        if (!text.empty() && text.back() == '\n') {
            break;
        }
    }
    const Json task = Json::parse(text, nullptr, false);
    WorkerDisplay display(input, output);
    if (task.is_discarded() || !task.is_object()) {
        std::fputs("veldmark-cli: a board's worker was given no task\n", stderr);
        return 2;
    }
    platform::CatchStopRequests();
    const std::int32_t board = task.value("board", 0);
    const auto tellEnd = [&display](const JobSession& session) {
        const FlashJob& job = session.job();
        display.Tell(
            {{"end",
              {{"outcome", OutcomeToJson(session.outcome())},
               {"system_data", Hex(session.systemData().data(), session.systemData().size())},
               {"sys_start", job.sysPartitionStart},
               {"sys_block", job.sysBlockSize},
               {"sys_sector", job.sysSectorSize}}}});
    };
    device::DeviceLibraryLoadError error;
    const auto library = device::LoadDeviceLibrary(error);
    if (!library) {
        display.ShowErrorBox(ids::kLibraryMissing,
                             res::Format(ids::kLibraryMissing, error.library, error.detail));
        display.Tell({{"end", {{"outcome", OutcomeToJson(JobOutcome{})}}}});
        return 1;
    }
    // The library's start-up, as every program of it has: the boards enumerated once.
    std::int32_t boards[device::kMaxBoards] = {};
    library->EnumAttachIPDev(boards);
    JobRecordSettings record{"veldmark-cli", "", "", {}};
    record.keepRecords = false;
    std::unique_ptr<store::RecordStore> ledger;
    if (task.contains("store") && task["store"].is_string()) {
        if (const auto location = store::ParseStoreUrl(task["store"].get<std::string>())) {
            ledger = store::MakeStore(*location);
            record.store.store = ledger.get();
            record.store.station = task.value("station", "");
            record.store.host = task.value("host", "");
        }
    }
    JobSession session(*library, display, task.value("sdk", ""), record);
    session.StopWhen([] { return platform::StopRequested() != platform::StopSignal::None; });
    session.UseJobId(task.value("job_id", ""));
    if (task.value("task", "") == "provision") {
        const Json provision = task.value("provision", Json::object());
        ProvisionRequest request;
        request.pool = provision.value("pool", "");
        request.replace = provision.value("replace", false);
        request.reason = provision.value("reason", "");
        session.Provision(board, request);
    } else {
        std::string problem;
        const FlashJob job = JobFromJson(task.value("job", Json::object()), problem);
        if (!problem.empty()) {
            ShowErrorWithReason(display, problem, ids::kWorkMemoryFailed, "image");
            display.Tell({{"end", {{"outcome", OutcomeToJson(JobOutcome{})}}}});
            return 1;
        }
        session.RunPrepared(job, board);
    }
    session.Wait();
    tellEnd(session);
    return 0;
}

}  // namespace veldmark
