/*
 * Runs flash, provisioning and read jobs on boards, with one JobSession per board, and gives batch
 * results back in the order of the boards asked for. Run checks a request once and hands the
 * resulting FlashJob to RunPrepared, which uses it for all the boards. The work itself happens in
 * this process or, when workers_.inWorkers is set, in worker processes that InWorker starts or
 * reuses. The sessions that work on boards share stopRequested_, and a batch provisioned in
 * workers also shares an IssueBarrier.
 */
#include "session/BoardJobs.h"

#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "session/BoardReads.h"
#include "session/JobSession.h"

namespace veldmark {

namespace {

// run(i) for each of count boards, each on a thread of its own; a board that cannot have a
// thread runs here, the others going on, and so does a board alone: a worker it starts then ends
// with the caller's thread, not with one that ends first (a parent-death signal follows the thread
// that started the child). Returns when every board's run has ended.
void OnThreadsEach(std::size_t count, const std::function<void(std::size_t)>& run) {
    if (count == 1) {
        run(0);
        return;
    }
    // Leaving the function destroys the vector, and each jthread joins as it goes: that is the
    // wait for the boards. The callers count on it, since run refers to their local variables.
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < count; ++i) {
        try {
            threads.emplace_back(run, i);
        } catch (const std::system_error&) {
            run(i);
        }
    }
}

BoardJobResult ResultOf(std::int32_t board, const JobSession& session) {
    return {board, session.outcome(), session.errors(), session.status(), session.jobId()};
}

// Pairs by index: sessions[i] must be the one SessionsFor made for boards[i]. Call it after the
// jobs have ended, as it reads what they left in their sessions.
std::vector<BoardJobResult> ResultsOf(std::span<const std::int32_t> boards,
                                      const std::vector<std::unique_ptr<JobSession>>& sessions) {
    std::vector<BoardJobResult> results;
    for (std::size_t i = 0; i < boards.size(); ++i) {
        results.push_back(ResultOf(boards[i], *sessions[i]));
    }
    return results;
}

}  // namespace

BoardJobs::BoardJobs(device::DeviceLibrary& device, JobDisplay& checks, DisplayFor displayFor,
                     std::string startupSdkPath, std::optional<JobRecordSettings> record,
                     BoardWorkers workers)
    : device_(device),
      checks_(checks),
      displayFor_(std::move(displayFor)),
      startupSdkPath_(std::move(startupSdkPath)),
      record_(std::move(record)),
      workers_(std::move(workers)) {
    if (!record_) {
        return;
    }
    // The boards' jobs end on their own threads; the front end hears of them one by one.
    auto mutex = std::make_shared<std::mutex>();
    // Both callbacks get the same mutex, so a report through one waits for a report through the
    // other. The wrapper holds its own copies of the shared pointer and of the former callback,
    // which keeps them alive after this constructor. The mutex is not recursive: a callback must
    // not report through either one again on its own thread.
    const auto oneByOne = [&mutex](auto& told) {
        if (told) {
            told = [mutex, told](std::int32_t board, const std::string& where,
                                 const std::string& reason) {
                const std::lock_guard lock(*mutex);
                told(board, where, reason);
            };
        }
    };
    oneByOne(record_->onFailure);
    oneByOne(record_->store.onFailure);
}

// Without keptPerBoard the worker lives for this one task. With it, the worker stays in kept_
// under the board's number and serves that board's next task too.
void BoardJobs::InWorker(JobContext& context, const BoardTask& task, IssueBarrier* barrier) {
    if (!workers_.keptPerBoard) {
        WorkerProcess worker(workers_.program);
        RunInWorker(context, task, workers_.silence, worker, barrier);
        return;
    }
    WorkerProcess* worker = nullptr;
    {
        // The lock covers only finding or starting the worker. Held during RunInWorker as well, it
        // would make the boards take turns.
        const std::lock_guard lock(kept_->mutex);
        KeptWorker& kept = kept_->byBoard[task.board];
        // The order is the worker already kept, then one lent by workers_.ready, then a newly
        // started one. The second null check also catches a Take that brought no worker.
        if (kept.worker() == nullptr && workers_.ready) {
            kept.lent = workers_.ready->Take(task.board);
        }
        if (kept.worker() == nullptr) {
            kept.own = std::make_unique<WorkerProcess>(workers_.program, true, workers_.shared);
        }
        worker = kept.worker();
    }
    RunInWorker(context, task, workers_.silence, *worker, barrier);
}

// Runs on the caller's thread before any board's thread starts, so displayFor_ is not called from
// several threads of a batch at once.
std::vector<std::unique_ptr<JobSession>> BoardJobs::SessionsFor(
    std::span<const std::int32_t> boards) {
    std::vector<std::unique_ptr<JobSession>> sessions;
    for (const std::int32_t board : boards) {
        sessions.push_back(
            std::make_unique<JobSession>(device_, displayFor_(board), startupSdkPath_, record_));
        sessions.back()->StopWhen(stopRequested_);
        if (workers_.boardThere) {
            sessions.back()->AskWhetherBoardIsThere(workers_.boardThere);
        }
    }
    return sessions;
}

std::vector<BoardJobResult> BoardJobs::Run(const ExecuteRequest& request,
                                           std::span<const std::int32_t> boards) {
    JobSession checks(device_, checks_, startupSdkPath_, record_);
    const std::optional<FlashJob> prepared = checks.Prepare(request, boards, workers_.inWorkers);
    // A refused request reaches no board. Each board still gets a result, taken from the one
    // checking session: for boards 0, 1 and 2 that is three results with the same errors,
    // differing only in the board.
    if (!prepared) {
        std::vector<BoardJobResult> results;
        for (const std::int32_t board : boards) {
            results.push_back(ResultOf(board, checks));
        }
        return results;
    }
    return RunPrepared(*prepared, boards);
}

// The first half of Run alone, for a caller that passes the job on to RunPrepared or HoldsImages
// itself. The checking session ends here, so a refusal returns as nullopt without its errors.
std::optional<FlashJob> BoardJobs::Prepare(const ExecuteRequest& request,
                                           std::span<const std::int32_t> boards) {
    JobSession checks(device_, checks_, startupSdkPath_, record_);
    return checks.Prepare(request, boards, workers_.inWorkers);
}

// The same read in two forms: here does it in this process, task describes it to a worker. The
// task is a copy because its board and SDK path are filled in below.
Result<BoardJobs::Reading> BoardJobs::ReadBoard(std::int32_t board, BoardTask task,
                                                const std::function<bool(JobContext&)>& here,
                                                const std::string& whatFails) {
    JobSession session(device_, displayFor_(board), startupSdkPath_);
    session.StopWhen(stopRequested_);
    if (!workers_.inWorkers) {
        session.RunOnBoard(board, here);
    } else {
        session.RunElsewhere(FlashJob{}, board, store::JobKind::Identity, [&](JobContext& context) {
            task.board = board;
            task.sdkPath = startupSdkPath_;
            InWorker(context, task);
        });
    }
    if (session.outcome().completed) {
        return Reading{session.outcome(), session.systemData()};
    }
    // Only the last error is added as the reason, after a colon; with no error recorded, whatFails
    // stands alone.
    std::string why = whatFails;
    if (!session.errors().empty()) {
        why += ": " + MessageWithReason(session.errors().back());
    }
    return Failure{why};
}

Result<SystemDataRecord> BoardJobs::ReadIdentity(std::int32_t board) {
    BoardTask task;
    task.kind = BoardTask::Kind::Identity;
    const auto read =
        ReadBoard(board, task, TakeBoardIdentity, "its identity record could not be read");
    if (!read) {
        return read.failure();
    }
    return read->identity;
}

Result<bool> BoardJobs::HoldsImages(std::int32_t board, const FlashJob& prepared) {
    BoardTask task;
    task.kind = BoardTask::Kind::Compare;
    task.job = prepared;
    const auto read = ReadBoard(
        board, task,
        [&prepared](JobContext& context) { return CompareWithImages(context, prepared); },
        "its NOR flash could not be compared with the recipe's images");
    if (!read) {
        return read.failure();
    }
    // A difference is an answer, not a failure: it gives false, while Failure means that the
    // comparison did not complete.
    return !read->outcome.firstDifference.has_value();
}

std::vector<BoardJobResult> BoardJobs::RunPrepared(const FlashJob& prepared,
                                                   std::span<const std::int32_t> boards) {
    const auto sessions = SessionsFor(boards);
    // Each run uses only its own element of sessions, and the results are read after the threads
    // have joined.
    OnThreadsEach(boards.size(), [&](std::size_t i) {
        JobSession& session = *sessions[i];
        if (!workers_.inWorkers) {
            session.RunPrepared(prepared, boards[i]);
            return;
        }
        session.RunElsewhere(prepared, boards[i], KindOf(OptionsOf(prepared)),
                             [&](JobContext& context) {
                                 BoardTask task;
                                 task.board = boards[i];
                                 task.sdkPath = startupSdkPath_;
                                 task.job = prepared;
                                 InWorker(context, task);
                             });
    });
    return ResultsOf(boards, sessions);
}

std::vector<BoardJobResult> BoardJobs::Provision(const ProvisionRequest& request,
                                                 std::span<const std::int32_t> boards) {
    const auto sessions = SessionsFor(boards);
    // No board of the batch is issued an identity before each has told the ledger its own.
    IssueBarrier barrier(boards.size());
    const auto provision = [&](std::size_t i) {
        JobSession& session = *sessions[i];
        if (!workers_.inWorkers) {
            session.Provision(boards[i], request);
            return;
        }
        // RunElsewhere can return without calling the function it is given. The barrier expects
        // one arrival per board, so a board that never got as far as InWorker must arrive below,
        // or the others would wait for it. With three boards and one refused, the third arrival is
        // made here.
        bool ran = false;
        session.RunElsewhere(FlashJob{}, boards[i], store::JobKind::Provision,
                             [&](JobContext& context) {
                                 ran = true;
                                 BoardTask task;
                                 task.kind = BoardTask::Kind::Provision;
                                 task.board = boards[i];
                                 task.sdkPath = startupSdkPath_;
                                 task.provision = request;
                                 task.storeUrl = workers_.storeUrl;
                                 if (record_) {
                                     task.station = record_->store.station;
                                     task.host = record_->store.host;
                                     // A record may come without a store; the task's command then
                                     // keeps its default.
                                     if (record_->store.store != nullptr) {
                                         task.command = record_->store.store->note().command;
                                     }
                                 }
                                 task.jobId = session.jobId();
                                 InWorker(context, task, &barrier);
                             });
        if (!ran) {
            barrier.Arrive();  // refused before its worker started
        }
    };
    // Boards in workers have to run side by side, because they wait for one another at the
    // barrier; in a plain loop the first would wait for boards not yet started. The loop below can
    // go in turn, as session.Provision is not given the barrier.
    if (workers_.inWorkers) {
        OnThreadsEach(boards.size(), provision);
    } else {
        // One board after another: the board library is called from this thread alone.
        for (std::size_t i = 0; i < boards.size(); ++i) {
            provision(i);
        }
    }
    return ResultsOf(boards, sessions);
}

}  // namespace veldmark
