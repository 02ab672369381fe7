#include "session/JobSession.h"

#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "flash/NorImageWriter.h"
#include "platform/ProcessIdentity.h"
#include "session/JobRows.h"
#include "session/JobRunner.h"

namespace veldmark {

namespace {

const char* KindOf(const JobOptions& options) {
    return options.legacySdkMode ? "sdk-restore" : "image";
}

nlohmann::json OptionsOf(const JobOptions& options) {
    return {{"chip_erase", options.chipErase},
            {"system_data", options.writeSystemData},
            {"verify", options.verifyAfterWrite},
            {"skip_unchanged", options.skipUnchanged}};
}

JobOptions OptionsOf(const FlashJob& job) {
    JobOptions options;
    options.legacySdkMode = job.legacySdkMode;
    options.chipErase = job.chipErase;
    options.writeSystemData = job.writeSystemData;
    options.slotEnabled = job.slotEnabled;
    options.verifyAfterWrite = job.verifyAfterWrite;
    options.skipUnchanged = job.skipUnchanged;
    return options;
}

}  // namespace

JobSession::JobSession(device::DeviceLibrary& device, JobDisplay& display,
                       std::string startupSdkPath, std::optional<JobRecordSettings> record)
    : display_(display),
      device_(device, &context_.outcome),
      context_{job_, systemData_, device_, display_, std::move(startupSdkPath)},
      record_(std::move(record)) {
    context_.recordFiles = record_.has_value();
    // The record is written as the board is closed, before the controls come back: no second
    // job can start before its record is written, and a failure's box never waits on one.
    context_.beforeUnlock = [this] {
        StampSeconds();
        if (recordPending_) {
            WriteRecord();
        }
    };
    context_.onCaptured = [this] { NoteCapturedIdentity(); };
}

JobSession::~JobSession() {
    Wait();
}

void JobSession::Execute(const ExecuteRequest& request,
                         std::span<const std::int32_t> boardNumbers) {
    Wait();  // the last job has given the controls back, or no request could have come
    const auto selected = static_cast<std::size_t>(request.selectedBoard);
    const std::int32_t board =
        request.selectedBoard >= 0 && selected < boardNumbers.size() ? boardNumbers[selected] : 0;
    if (BeginRecord(board, request.options, KindOf(request.options))) {
        OnExecute(context_, request, boardNumbers, [this] { return StartWorker(); });
    }
    // A job refused before its board was opened has had no ending.
    if (!context_.outcome.started) {
        StampSeconds();
        if (recordPending_) {
            WriteRecord();
        }
    }
}

std::optional<FlashJob> JobSession::Prepare(const ExecuteRequest& request,
                                            std::span<const std::int32_t> boards,
                                            bool shareWithWorkers) {
    Wait();
    display_.Clear();
    context_.outcome = JobOutcome{};
    started_ = std::chrono::system_clock::now();
    startedSteady_ = std::chrono::steady_clock::now();
    startedUtc_ = store::NowUtc();
    kind_ = KindOf(request.options);
    // The boards' jobs share one copy of each image, read before any board is opened.
    std::optional<FlashJob> prepared;
    if (PrepareJob(context_, request) && TakeImageSnapshots(context_, shareWithWorkers)) {
        prepared = job_;
    }
    job_.slotSnapshots = {};  // held by the boards' jobs alone, gone with the last of them
    if (prepared) {
        return prepared;
    }
    // Refused before any board was opened: one record for each board it was meant for.
    StampSeconds();
    if (record_) {
        for (const std::int32_t board : boards) {
            jobId_ = NewJobId();
            board_ = board;
            storeRow_ = StoreRow::NotBegun;
            WriteRecord();
        }
    }
    return std::nullopt;
}

bool JobSession::BeginJob(const FlashJob& job, std::int32_t board, const JobOptions& options,
                          const char* kind) {
    Wait();
    job_ = job;
    context_.outcome = JobOutcome{};
    if (BeginRecord(board, options, kind)) {
        return true;
    }
    StampSeconds();
    WriteRecord();
    return false;
}

void JobSession::RunPrepared(const FlashJob& prepared, std::int32_t board) {
    if (!BeginJob(prepared, board, OptionsOf(prepared), KindOf(OptionsOf(prepared)))) {
        return;
    }
    // Every way through ends in EndJob, which writes the record.
    StartJobOnBoard(context_, board, [this] {
        JobThreadProc(context_);
        return true;
    });
}

bool JobSession::RunOnBoard(std::int32_t board, const std::function<bool(JobContext&)>& work,
                            const char* kind) {
    Wait();
    context_.outcome = JobOutcome{};
    const bool stored = kind != nullptr && record_ && record_->store.any();
    if (stored) {
        const bool begun = BeginRecord(board, JobOptions{}, kind);
        recordPending_ = false;  // no JSON-lines record of work that only reads
        if (!begun) {
            return false;
        }
    } else {
        display_.Clear();
    }
    if (!LockAndOpenBoard(context_, board)) {
        if (stored) {
            StampSeconds();
            EndStoreRow(RowOfThisJob("failed"));
        }
        return false;
    }
    context_.outcome.started = true;
    const bool done = work(context_);
    EndJob(context_);
    if (stored) {
        StampSeconds();
        store::JobRow row = RowOfThisJob(done && display_.errors().empty() ? "ok" : "failed");
        // Work that read the board's own identity record tells the ledger of it.
        if (context_.outcome.captured && record_->store.store != nullptr) {
            row.identityAtStart = IdentitySeenOf(systemData_.data());
            context_.outcome.identity =
                NoteOfAnyJob(*record_->store.store, systemData_, LedgerTag());
            if (context_.outcome.identity) {
                row.identityAction = context_.outcome.identity->action;
            }
        }
        EndStoreRow(row);
    }
    return true;
}

void JobSession::RunElsewhere(const FlashJob& prepared, std::int32_t board, const char* kind,
                              const std::function<void(JobContext&)>& runner) {
    if (!BeginJob(prepared, board, OptionsOf(prepared), kind)) {
        return;
    }
    runner(context_);
    // The board was closed where the job ran: here the ending writes the record.
    EndJob(context_);
}

void JobSession::Provision(std::int32_t board, const ProvisionRequest& request) {
    if (!BeginJob(FlashJob{}, board, JobOptions{}, "provision")) {
        return;
    }
    store::RecordStore* store = record_ ? record_->store.store : nullptr;
    if (store == nullptr) {
        ShowErrorWithReason(display_, "no record store, so no pool to take it from",
                            ids::kIdentityUnavailable, request.pool);
        StampSeconds();
        WriteRecord();
        return;
    }
    // Every way through ends in EndJob, which writes the record.
    if (!LockAndOpenBoard(context_, board)) {
        return;
    }
    context_.outcome.started = true;
    context_.outcome.completed = ProvisionIdentity(context_, *store, request, LedgerTag()) == 0;
    EndJob(context_);
}

store::RecordStore::LedgerTag JobSession::LedgerTag() const {
    const store::JobRow row = RowOfThisJob("running");
    return {jobId_, row.station, row.host, row.process, board_};
}

void JobSession::Wait() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

bool JobSession::StartWorker() {
    try {
        worker_ = std::thread([this] { JobThreadProc(context_); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool JobSession::BeginRecord(std::int32_t board, const JobOptions& options, const char* kind) {
    display_.Clear();
    jobId_ = nextJobId_.empty() ? NewJobId() : std::exchange(nextJobId_, "");
    board_ = board;
    kind_ = kind;
    started_ = std::chrono::system_clock::now();
    startedSteady_ = std::chrono::steady_clock::now();
    startedUtc_ = store::NowUtc();
    recordPending_ = record_.has_value() && record_->keepRecords;
    storeRow_ = StoreRow::NotBegun;
    if (!record_ || !record_->store.any() || !record_->keepRecords) {
        return true;
    }
    const StoreSettings& settings = record_->store;
    store::JobRow row = RowOfThisJob("running");
    row.options = OptionsOf(options).dump();
    const auto begun = settings.store != nullptr ? settings.store->BeginJob(row)
                                                 : Result<void>(Failure{settings.unavailable});
    if (begun) {
        storeRow_ = StoreRow::Begun;
        return true;
    }
    const std::string name = settings.store != nullptr ? settings.store->name() : settings.name;
    if (!settings.required) {
        if (settings.onFailure) {
            settings.onFailure(board, name, begun.reason());
        }
        storeRow_ = StoreRow::BeginFailed;
        return true;  // the row is tried once more, whole, at the job's end
    }
    // The operator named the store: no job goes unrecorded there.
    storeRow_ = StoreRow::Refused;
    context_.outcome = JobOutcome{};
    ShowErrorWithReason(display_, begun.reason(), ids::kJobStoreFailed, name);
    return false;
}

void JobSession::NoteCapturedIdentity() {
    if (storeRow_ != StoreRow::Begun || record_->store.store == nullptr) {
        return;
    }
    // Not told when it fails: the row is completed at the job's end, or swept as abandoned.
    (void)record_->store.store->NoteIdentityAtStart(jobId_, IdentitySeenOf(systemData_.data()));
}

void JobSession::StampSeconds() {
    context_.outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - startedSteady_).count();
}

store::JobRow JobSession::RowOfThisJob(const char* result) const {
    store::JobRow row;
    row.jobId = jobId_;
    row.program = record_->program;
    row.version = record_->version;
    row.station = record_->store.station;
    row.host = record_->store.host;
    static const platform::ProcessIdentity self = platform::ThisProcess();
    row.process = {self.id, self.start};
    row.board = board_;
    row.kind = kind_;
    row.startedAt = startedUtc_;
    row.result = result;
    if (row.result != "running") {
        row.endedAt = store::NowUtc();
        row.seconds = context_.outcome.seconds;
        row.status = FinalStatusText(context_.outcome, display_.status(), display_.errors());
        nlohmann::json messages = nlohmann::json::array();
        for (const ShownMessage& error : display_.errors()) {
            messages.push_back({{"id", error.id}, {"text", error.text}, {"reason", error.reason}});
        }
        row.messages = messages.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        if (context_.outcome.firstDifference) {
            row.firstDifference = FormatAddress(*context_.outcome.firstDifference);
        }
    }
    return row;
}

void JobSession::EndStoreRow(const store::JobRow& row) {
    const StoreSettings& settings = record_->store;
    if (settings.store == nullptr || storeRow_ == StoreRow::Refused) {
        return;  // the store refused the job, which said so
    }
    // A row never begun (the store failed then) is tried whole now.
    const auto ended =
        storeRow_ == StoreRow::Begun ? settings.store->EndJob(row) : [&]() -> Result<void> {
        const auto imported = settings.store->Import(row);
        return imported ? Result<void>{} : imported.failure();
    }();
    // Told once a job: a row whose start failed was said then.
    if (!ended && storeRow_ != StoreRow::BeginFailed && settings.onFailure) {
        settings.onFailure(board_, settings.store->name(), ended.reason());
    }
}

void JobSession::WriteRecord() {
    recordPending_ = false;
    if (!record_ || !record_->keepRecords) {
        return;  // a worker's: its parent records the job
    }
    JobRecordFacts facts;
    facts.jobId = jobId_;
    facts.kind = kind_;
    facts.started = started_;
    // Every identity a job reads on a board is the ledger's to know (provisioning told it
    // already).
    if (record_->store.store != nullptr && context_.outcome.captured &&
        !context_.outcome.identity) {
        context_.outcome.identity = NoteOfAnyJob(*record_->store.store, systemData_, LedgerTag());
    }
    facts.seconds = context_.outcome.seconds;
    facts.board = board_;
    facts.status = display_.status();
    facts.errors = display_.errors();
    const auto record = MakeJobRecord(*record_, job_, context_.outcome, systemData_, facts);
    const std::string path = record_->path.empty() ? DefaultJobRecordPath() : record_->path;
    const std::string line = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // A folder the user named must exist; the default one is made.
    if (const auto appended = AppendJobRecord(path, line, record_->path.empty());
        !appended && record_->onFailure) {
        record_->onFailure(board_, path, appended.reason());
    }
    if (!record_->store.any()) {
        return;
    }
    // The store's row, from what the record says and what only the store keeps.
    auto row = JobRowFromRecord(nlohmann::json::parse(line));
    if (!row) {
        return;  // never so: the record is this program's own
    }
    const store::JobRow live = RowOfThisJob(JobResult(context_.outcome, !facts.errors.empty()));
    store::JobRow& stored = *row;
    stored.station = live.station;
    stored.host = live.host;
    stored.process = live.process;
    stored.startedAt = live.startedAt;
    stored.endedAt = live.endedAt;
    stored.status = live.status;
    if (context_.outcome.captured) {
        stored.identityAtStart = IdentitySeenOf(systemData_.data());
    }
    if (context_.outcome.identityAtEnd) {
        stored.identityAtEnd = IdentitySeenOf(context_.outcome.identityAtEnd->data());
    } else if (const auto& note = context_.outcome.identity;
               note && kind_ == std::string("provision")) {
        // What provisioning left on the board, read back there.
        stored.identityAtEnd =
            store::IdentitySeen{note->serialHex, note->serialText, true, note->mac, true};
    }
    if (context_.outcome.identity) {
        stored.identityAction = context_.outcome.identity->action;
        stored.identityPool = context_.outcome.identity->pool;
    }
    stored.bytesWritten = context_.outcome.bytesWritten;
    stored.sectorsErased = context_.outcome.sectorsErased;
    stored.sectorsSkipped = context_.outcome.sectorsSkipped;
    stored.verified = job_.verifyAfterWrite && context_.outcome.completed && facts.errors.empty();
    EndStoreRow(stored);
}

}  // namespace veldmark
