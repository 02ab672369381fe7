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
#include <optional>
#include <string>

#include "job/JobContext.h"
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

// The parent's side: task in a new worker, on context: its display gets the job's calls, its
// outcome, identity record and job what the worker's job came to. A worker that ends before its
// job did, or says nothing for silence (zero: no limit), fails the board's job with that reason
// (3039). A stop request the context's stopRequested notes is passed on to the worker, once.
// program: the worker's program, this one where none is named.
// barrier: provisioning of several boards, held until each has told the ledger its identity.
void RunInWorker(JobContext& context, const BoardTask& task, std::chrono::seconds silence,
                 const std::string& program = "", IssueBarrier* barrier = nullptr);

// The worker's side: its task read from input, run, told on output. Its exit status. program:
// the program's own name, as its job record and store row give it.
int RunBoardWorker(std::FILE* input, std::FILE* output, const std::string& program);

}  // namespace veldmark
