// One front end's jobs: the job state, the captured identity record and the worker thread that
// runs each job, driven by execute requests, and the record each job leaves. Both front ends
// run their jobs through it.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "flash/CountingDevice.h"
#include "job/JobContext.h"
#include "session/ExecuteCommand.h"
#include "session/JobRecord.h"
#include "session/JobRecorder.h"
#include "session/Provisioning.h"
#include "session/RecordingDisplay.h"

namespace veldmark {

class JobSession {
  public:
    // With record settings, every job executed appends its record; without, none is kept.
    JobSession(device::DeviceLibrary& device, JobDisplay& display, std::string startupSdkPath,
               std::optional<JobRecordSettings> record = std::nullopt);
    // Waits for a job still running: its last act gives the controls back.
    ~JobSession();
    JobSession(const JobSession&) = delete;
    JobSession& operator=(const JobSession&) = delete;

    // The execute command on the request and the board it selects among boardNumbers: the
    // checks, the board opened and the job handed to the worker thread. Returns when the
    // command has ended, or once the worker has started; the front end's controls stay locked
    // until the job's end. Only between jobs (the controls are unlocked).
    void Execute(const ExecuteRequest& request, std::span<const std::int32_t> boardNumbers);

    // The checks of a job that do not depend on the board (addresses, files, the question),
    // shown on this session's display, and the images read once for all the boards: the job
    // they prepare for RunPrepared, or nothing when the command ends there. A refused job's
    // record is written once for each of boards.
    // shareWithWorkers: the images are read into memory the boards' workers share read-only.
    std::optional<FlashJob> Prepare(const ExecuteRequest& request,
                                    std::span<const std::int32_t> boards,
                                    bool shareWithWorkers = false);

    // A prepared job (from any session's Prepare) on board, run on the caller's thread: the
    // board opened, its partition record read, the job, its ending and its record.
    void RunPrepared(const FlashJob& prepared, std::int32_t board);

    // A prepared job, or a board's provisioning (kind Provision), on board, run by runner
    // elsewhere (a board's worker process) and begun and recorded here as RunPrepared would:
    // the store's row before, the record at the end. runner shows the job's display calls on the
    // context's display and fills the context's outcome, identity record and job.
    void RunElsewhere(const FlashJob& prepared, std::int32_t board, store::JobKind kind,
                      const std::function<void(JobContext&)>& runner);

    // The next job's id (a board's worker takes its parent's), instead of a fresh one.
    void UseJobId(std::string id) { recorder_.UseJobId(std::move(id)); }
    // Asked at the end of a job that failed on its board whether the board is still attached:
    // one that is not was taken out during the job, and is recorded so.
    void AskWhetherBoardIsThere(std::function<bool(std::int32_t board)> there) {
        boardThere_ = std::move(there);
    }
    // The id of the job under way (during RunElsewhere's runner).
    const std::string& jobId() const { return recorder_.jobId(); }

    // Work that only reads the board, on the caller's thread: the board opened as a job's is,
    // then work, then the ending every job has. False when the board could not be opened (its
    // message shown). No JSON-lines record is kept of it; with a kind (Verify, Read, Identity)
    // the record store gets its row, "ok" when work gives true (it may set the outcome's first
    // difference), else "failed".
    bool RunOnBoard(std::int32_t board, const std::function<bool(JobContext&)>& work,
                    std::optional<store::JobKind> kind = std::nullopt);

    // A new board's identity from the record store's pool, on board, on the caller's thread:
    // the board opened as a job's is, its identity record kept, provisioned or replaced, then
    // the ending every job has and its record ("provision"). Without a record store it is
    // refused.
    void Provision(std::int32_t board, const ProvisionRequest& request);
    // What an earlier job on the board did with its identity, told with the last job's outcome
    // (an image job after its board's provisioning).
    void NoteIdentity(const IdentityNote& note) {
        if (!context_.outcome.identity) {
            context_.outcome.identity = note;
        }
    }

    // From the next job on, each job asks requested at its safe points and ends there when it
    // gives true (only between jobs).
    void StopWhen(std::function<bool()> requested) {
        context_.stopRequested = std::move(requested);
    }

    // Waits until the last job's worker, if any, has ended.
    void Wait();

    // Between jobs only: the last job's state and what it came to.
    const FlashJob& job() const { return job_; }
    const JobOutcome& outcome() const { return context_.outcome; }
    const SystemDataRecord& systemData() const { return systemData_; }
    const std::string& status() const { return display_.status(); }
    const std::vector<ShownMessage>& errors() const { return display_.errors(); }

  private:
    bool StartWorker();
    // A new job's record begun: its id and start, and its row in the record store, "running".
    // False when the store the operator named cannot take the row: the job is then refused and
    // its message shown.
    bool BeginRecord(std::int32_t board, const JobOptions& options, store::JobKind kind,
                     JobRecorder::Keep keep = JobRecorder::Keep::LineAndRow);
    // A job on board begins: its row begun in the store. False when the store refused it, its
    // record then written.
    bool BeginJob(const FlashJob& job, std::int32_t board, const JobOptions& options,
                  store::JobKind kind);
    // The job's end, once it has one: its time taken, the ledger told of the identity it read,
    // and its record written.
    void EndRecord();
    void StampSeconds() { context_.outcome.seconds = recorder_.Seconds(); }
    // Every identity a job reads on a board is the ledger's to know (provisioning told it
    // already): a step of the job's end, before its record.
    void TellLedger();

    FlashJob job_;
    SystemDataRecord systemData_{};
    RecordingDisplay display_;
    // The job reaches the board through this: its work is counted into its outcome.
    CountingDevice device_;
    JobContext context_;
    std::thread worker_;
    JobRecorder recorder_;
    // Work that only reads the board (RunOnBoard): whether it did what it was asked.
    std::optional<bool> readingDone_;
    std::function<bool(std::int32_t board)> boardThere_;
};

}  // namespace veldmark
