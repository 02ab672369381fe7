#include "session/JobSession.h"

#include <system_error>
#include <utility>

#include "flash/NorImageWriter.h"
#include "session/JobRows.h"
#include "session/JobRunner.h"

namespace veldmark {

JobSession::JobSession(device::DeviceLibrary& device, JobDisplay& display,
                       std::string startupSdkPath, std::optional<JobRecordSettings> record)
    : display_(display),
      device_(device, &context_.outcome),
      context_{job_, systemData_, device_, display_, std::move(startupSdkPath)},
      recorder_(std::move(record)) {
    context_.recordFiles = recorder_.keepsFiles();
    // The record is written as the board is closed, before the controls come back: no second
    // job can start before its record is written, and a failure's box never waits on one.
    context_.beforeUnlock = [this] { EndRecord(); };
    // An abandoned job is found by its board: the running row learns the identity at once.
    context_.onCaptured = [this] {
        recorder_.NoteIdentityAtStart(IdentitySeenOf(systemData_.data()));
    };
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
        EndRecord();
    }
}

std::optional<FlashJob> JobSession::Prepare(const ExecuteRequest& request,
                                            std::span<const std::int32_t> boards,
                                            bool shareWithWorkers) {
    Wait();
    display_.Clear();
    context_.outcome = JobOutcome{};
    recorder_.StartClock();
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
    for (const std::int32_t board : boards) {
        recorder_.BeginRefused(board, KindOf(request.options));
        EndRecord();
    }
    return std::nullopt;
}

bool JobSession::BeginJob(const FlashJob& job, std::int32_t board, const JobOptions& options,
                          store::JobKind kind) {
    Wait();
    job_ = job;
    context_.outcome = JobOutcome{};
    if (BeginRecord(board, options, kind)) {
        return true;
    }
    EndRecord();
    return false;
}

void JobSession::RunPrepared(const FlashJob& prepared, std::int32_t board) {
    const JobOptions options = OptionsOf(prepared);
    if (!BeginJob(prepared, board, options, KindOf(options))) {
        return;
    }
    // Every way through ends in EndJob, which writes the record.
    StartJobOnBoard(context_, board, [this] {
        JobThreadProc(context_);
        return true;
    });
}

bool JobSession::RunOnBoard(std::int32_t board, const std::function<bool(JobContext&)>& work,
                            std::optional<store::JobKind> kind) {
    Wait();
    context_.outcome = JobOutcome{};
    // Work that only reads the board keeps a store row, and no JSON-lines record.
    if (kind) {
        if (!BeginRecord(board, JobOptions{}, *kind, JobRecorder::Keep::RowOnly)) {
            return false;
        }
    } else {
        display_.Clear();
    }
    readingDone_ = false;
    if (!LockAndOpenBoard(context_, board)) {
        EndRecord();  // where its ending has not
        readingDone_.reset();
        return false;
    }
    context_.outcome.started = true;
    readingDone_ = work(context_);
    EndJob(context_);
    readingDone_.reset();
    return true;
}

void JobSession::RunElsewhere(const FlashJob& prepared, std::int32_t board, store::JobKind kind,
                              const std::function<void(JobContext&)>& runner) {
    if (!BeginJob(prepared, board, OptionsOf(prepared), kind)) {
        return;
    }
    runner(context_);
    // The board was closed where the job ran: here the ending writes the record.
    EndJob(context_);
}

void JobSession::Provision(std::int32_t board, const ProvisionRequest& request) {
    if (!BeginJob(FlashJob{}, board, JobOptions{}, store::JobKind::Provision)) {
        return;
    }
    store::RecordStore* store = recorder_.store();
    if (store == nullptr) {
        ShowErrorWithReason(display_, "no record store, so no pool to take it from",
                            ids::kIdentityUnavailable, request.pool);
        EndRecord();
        return;
    }
    // Every way through ends in EndJob, which writes the record.
    if (!LockAndOpenBoard(context_, board)) {
        return;
    }
    context_.outcome.started = true;
    context_.outcome.completed =
        ProvisionIdentity(context_, *store, request, recorder_.LedgerTag()) == kStepDone;
    EndJob(context_);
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

bool JobSession::BeginRecord(std::int32_t board, const JobOptions& options, store::JobKind kind,
                             JobRecorder::Keep keep) {
    display_.Clear();
    const auto begun = recorder_.Begin(board, kind, options, keep);
    if (begun) {
        return true;
    }
    context_.outcome = JobOutcome{};
    ShowErrorWithReason(display_, begun.reason(), ids::kJobStoreFailed, recorder_.storeName());
    return false;
}

void JobSession::TellLedger() {
    store::RecordStore* store = recorder_.store();
    if (store != nullptr && context_.outcome.captured && !context_.outcome.identity) {
        context_.outcome.identity = NoteOfAnyJob(*store, systemData_, recorder_.LedgerTag());
    }
}

void JobSession::EndRecord() {
    StampSeconds();
    if (!recorder_.pending()) {
        return;
    }
    TellLedger();
    JobFacts facts = recorder_.Facts();
    JobOutcome& outcome = context_.outcome;
    if (boardThere_ && outcome.started && !outcome.completed && !outcome.interrupted &&
        !boardThere_(facts.board)) {
        outcome.takenOut = true;
    }
    // Work that only reads the board has no image job's options or files, and comes to what it
    // says it did.
    AddOutcome(facts, readingDone_ ? FlashJob{} : job_, context_.outcome, systemData_,
               display_.status(), display_.errors());
    if (readingDone_) {
        facts.result = *readingDone_ && display_.errors().empty() ? store::JobResult::Ok
                                                                  : store::JobResult::Failed;
    }
    recorder_.Record(facts);
}

}  // namespace veldmark
