// One job on several boards at once: the checks that do not depend on the board run once and each
// image is read once, then each board gets its own job (its own open, capture, identity record,
// steps, ending and record). In workers (the command's way), each board's job runs in a process
// of its own, which calls the board library from one thread in its own order, shares the images
// read-only and reports back here, where the records are written; a worker that crashes or
// hangs fails its board alone. Otherwise each board's job runs on a thread of this process. A
// board that fails leaves the others to go on.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "job/JobContext.h"
#include "platform/Result.h"
#include "session/BoardWorker.h"
#include "session/ExecuteCommand.h"
#include "session/JobRecord.h"
#include "session/ReadyWorkers.h"

namespace veldmark {

class JobSession;

// What one board's job came to.
struct BoardJobResult {
    std::int32_t board = 0;
    JobOutcome outcome;
    std::vector<ShownMessage> errors;  // the messages its job showed, or the checks' when refused
    std::string status;                // its final status text
    std::string jobId;                 // its record's, where it began one
};

// How several boards' jobs run: in a worker process each, or on threads of this one.
struct BoardWorkers {
    bool inWorkers = false;
    // A worker that says nothing for this long fails its board (zero: never).
    std::chrono::seconds silence{120};
    // Provisioning: the store the workers take identities from (its URL in full), and who.
    std::optional<std::string> storeUrl;
    // The workers' program: this one, where none is named.
    std::string program;
    // One worker kept for each board's tasks as long as this object lives (a station runs a
    // board's identity, provisioning and job in turn), each inheriting the shared handles (of
    // the prepared job it will run).
    bool keptPerBoard = false;
    std::vector<std::string> shared;
    // Kept workers started ahead by the caller (a station's, one for each empty head): a board
    // whose worker there is running takes it for its tasks, any other starts one of its own.
    std::shared_ptr<ReadyWorkers> ready;
    // Whether a board is still attached, asked where its job failed (none: never asked).
    std::function<bool(std::int32_t board)> boardThere;
};

class BoardJobs {
  public:
    // The display each board's job shows itself on; it must take calls from that board's thread
    // while the other boards' displays take theirs.
    using DisplayFor = std::function<JobDisplay&(std::int32_t board)>;

    // checks shows the checks before any board is opened (the question among them). With
    // record settings every board's job appends its own record; their onFailure is never called
    // from two threads at once.
    BoardJobs(device::DeviceLibrary& device, JobDisplay& checks, DisplayFor displayFor,
              std::string startupSdkPath, std::optional<JobRecordSettings> record = std::nullopt,
              BoardWorkers workers = {});

    // Runs the request's job on every board of boards and returns when all have ended, one
    // result per board in the order given. When the checks refuse the job no board is opened
    // and every result carries the checks' messages.
    std::vector<BoardJobResult> Run(const ExecuteRequest& request,
                                    std::span<const std::int32_t> boards);
    // Run's two halves, for a program that runs the same job on boards as they come (a
    // station): the checks and the images read once, for boards (a refusal's records are
    // written for each of them, its messages shown on checks); then the prepared job on boards.
    std::optional<FlashJob> Prepare(const ExecuteRequest& request,
                                    std::span<const std::int32_t> boards);
    std::vector<BoardJobResult> RunPrepared(const FlashJob& prepared,
                                            std::span<const std::int32_t> boards);

    // The board's own identity record (at SPI 0xFC00), read in a worker on the board's display;
    // no record is kept of it. Why not, with the messages shown, when it could not be read.
    Result<SystemDataRecord> ReadIdentity(std::int32_t board);
    // Whether the board's NOR flash holds each of the prepared job's images where the job
    // writes it (what a pass of that job left); why not, when it could not be read.
    Result<bool> HoldsImages(std::int32_t board, const FlashJob& prepared);

    // Each board of boards given its identity from the request's pool: in workers all at once,
    // else one board after another.
    std::vector<BoardJobResult> Provision(const ProvisionRequest& request,
                                          std::span<const std::int32_t> boards);

    // Every board's job asks requested at its safe points and ends there when it gives true;
    // requested is called from the boards' threads at once.
    void StopWhen(std::function<bool()> requested) { stopRequested_ = std::move(requested); }

  private:
    // What a reading of the board (no record kept of it) came to.
    struct Reading {
        JobOutcome outcome;
        SystemDataRecord identity;
    };
    // The board read on its display: here by here, or in its worker by task; why not, after
    // whatFails, where it did not complete.
    Result<Reading> ReadBoard(std::int32_t board, BoardTask task,
                              const std::function<bool(JobContext&)>& here,
                              const std::string& whatFails);
    // The board's task in its kept worker, or in one of its own.
    void InWorker(JobContext& context, const BoardTask& task, IssueBarrier* barrier = nullptr);
    // A session for each board, on its display, stopped as this object is.
    std::vector<std::unique_ptr<JobSession>> SessionsFor(std::span<const std::int32_t> boards);

    device::DeviceLibrary& device_;
    JobDisplay& checks_;
    DisplayFor displayFor_;
    std::string startupSdkPath_;
    std::optional<JobRecordSettings> record_;
    std::function<bool()> stopRequested_;
    BoardWorkers workers_;
    // A board's kept worker: lent by those ready, or else started here.
    struct KeptWorker {
        ReadyWorkers::Lease lent;
        std::unique_ptr<WorkerProcess> own;
        WorkerProcess* worker() const {
            return lent.worker() != nullptr ? lent.worker() : own.get();
        }
    };
    // The kept workers, by board; held apart, so that this object can move.
    struct KeptWorkers {
        std::mutex mutex;
        std::map<std::int32_t, KeptWorker> byBoard;
    };
    std::unique_ptr<KeptWorkers> kept_ = std::make_unique<KeptWorkers>();
};

}  // namespace veldmark
