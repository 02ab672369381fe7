// One board's job in a process of its own, a board's worker: the board library is then called
// from one thread of each process, in its own order, and a worker that crashes or hangs takes no
// other board with it. The parent starts this program again with kBoardWorkerArgument, writes it
// its task as one JSON line, and reads back a JSON line for each call the job makes on its
// display (answering its questions) and one for its end (WorkerMessages.h); the parent records
// the job.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "job/JobContext.h"
#include "platform/ChildProcess.h"
#include "platform/Result.h"
#include "session/LineReader.h"
#include "session/WorkerMessages.h"

namespace veldmark {

inline constexpr const char* kBoardWorkerArgument = "--board-worker";

// The boards of one provisioning in workers: each worker tells the ledger what its board carries,
// then waits until every board of the batch has (or has ended) before any identity is issued.
class IssueBarrier {
  public:
    explicit IssueBarrier(std::size_t boards) : waiting_(boards) {}
    // A board has told the ledger, or ended before it could: once per board.
    void Arrive() { --waiting_; }
    bool open() const { return waiting_.load() == 0; }

  private:
    std::atomic<std::size_t> waiting_;
};

// The handles of the job's snapshots' shared bytes, which its worker inherits.
std::vector<std::string> SharedHandlesOf(const FlashJob& job);

// The parent's hold on a worker process. A worker for one task ends with it; a kept one runs the
// board's next task too (a station's: the board's identity, its provisioning, its job), for one
// process start and one library start-up in place of one per task. A kept worker whose task did
// not end as it should is not used again: the next task starts a new one. The process ends when
// this object goes: its input ends, and it is waited for.
class WorkerProcess {
  public:
    // program: the worker's program, this one where none is named. shared: handles (from
    // SharedHandlesOf) every process of a kept worker inherits, so that a job on those bytes
    // needs no new one.
    explicit WorkerProcess(std::string program, bool kept = false,
                           std::vector<std::string> shared = {});
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    bool kept() const { return kept_; }
    // A process started and not ended.
    bool Running() const { return child_ && child_->Running(); }
    // A process that has the handles needed, started when none runs (or the last one ended) or
    // the one running lacks them; why the system gave none.
    Result<void> Ready(const std::vector<std::string>& needed);
    platform::ChildProcess& child() { return *child_; }
    LineReader& lines() { return *lines_; }
    // The task given to the process, as a line on its input.
    void Give(const std::string& taskLine);
    // The task's end was heard: a worker for one task is told there is no other.
    void TaskEnded();
    // The process is done with: its input ended, waited for. How it ended, "exit 0" or
    // "SIGSEGV"; empty when none ran. One that was never given a task says nothing and ends at
    // once; one that has not ended a while after (stuck in its own start) is ended, so that no
    // program waits for it for ever.
    std::string Finish();

  private:
    std::string program_;
    bool kept_;
    std::vector<std::string> shared_;
    std::vector<std::string> inherited_;
    std::unique_ptr<platform::ChildProcess> child_;
    std::unique_ptr<LineReader> lines_;
    bool given_ = false;  // a task, since the process started
};

// The parent's side: task in worker, on context: its display gets the job's calls, its outcome,
// identity record and job what the worker's job came to. A worker that ends before its job did,
// or says nothing for silence (zero: no limit), fails the board's job with that reason (3039). A
// stop request the context's stopRequested notes is passed on to the worker, once.
// barrier: provisioning of several boards, held until each has told the ledger its identity.
void RunInWorker(JobContext& context, const BoardTask& task, std::chrono::seconds silence,
                 WorkerProcess& worker, IssueBarrier* barrier = nullptr);

// The worker's side: its task read from input, run, told on output, and the next task after it
// until the input ends. Its exit status. program: the program's own name, as its job record and
// store row give it.
int RunBoardWorker(std::FILE* input, std::FILE* output, const std::string& program);

}  // namespace veldmark
