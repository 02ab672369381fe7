#include "session/JobSession.h"

#include <system_error>

#include "flash/NorImageWriter.h"
#include "session/JobRunner.h"

namespace veldmark {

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
}

JobSession::~JobSession() {
    Wait();
}

void JobSession::Execute(const ExecuteRequest& request,
                         std::span<const std::int32_t> boardNumbers) {
    Wait();  // the last job has given the controls back, or no request could have come
    const auto selected = static_cast<std::size_t>(request.selectedBoard);
    BeginRecord(
        request.selectedBoard >= 0 && selected < boardNumbers.size() ? boardNumbers[selected] : 0);
    OnExecute(context_, request, boardNumbers, [this] { return StartWorker(); });
    // A job refused before its board was opened has had no ending.
    if (!context_.outcome.started) {
        StampSeconds();
        if (recordPending_) {
            WriteRecord();
        }
    }
}

std::optional<FlashJob> JobSession::Prepare(const ExecuteRequest& request,
                                            std::span<const std::int32_t> boards) {
    Wait();
    BeginRecord(0);
    recordPending_ = false;  // each board's job writes its own record
    // The boards' jobs share one copy of each image, read before any board is opened.
    std::optional<FlashJob> prepared;
    if (PrepareJob(context_, request) && TakeImageSnapshots(context_)) {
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
            board_ = board;
            WriteRecord();
        }
    }
    return std::nullopt;
}

void JobSession::RunPrepared(const FlashJob& prepared, std::int32_t board) {
    Wait();
    BeginRecord(board);
    job_ = prepared;
    context_.outcome = JobOutcome{};
    // Every way through ends in EndJob, which writes the record.
    StartJobOnBoard(context_, board, [this] {
        JobThreadProc(context_);
        return true;
    });
}

bool JobSession::RunOnBoard(std::int32_t board, const std::function<void(JobContext&)>& work) {
    Wait();
    context_.outcome = JobOutcome{};
    recordPending_ = false;
    if (!LockAndOpenBoard(context_, board)) {
        return false;
    }
    work(context_);
    EndJob(context_);
    return true;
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

void JobSession::BeginRecord(std::int32_t board) {
    display_.Clear();
    board_ = board;
    started_ = std::chrono::system_clock::now();
    startedSteady_ = std::chrono::steady_clock::now();
    recordPending_ = record_.has_value();
}

void JobSession::StampSeconds() {
    context_.outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - startedSteady_).count();
}

void JobSession::WriteRecord() {
    recordPending_ = false;
    JobRecordFacts facts;
    facts.started = started_;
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
}

}  // namespace veldmark
