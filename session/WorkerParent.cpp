// The parent's side of a board's worker: the worker started with the board's task, its lines
// read and played on the job's display, its questions answered, a stop passed on.
#include "session/BoardWorker.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ChildProcess.h"
#include "res/StringTable.h"
#include "session/LineReader.h"
#include "session/WorkerMessages.h"

namespace veldmark {

namespace {

// How long a worker that was never given a task has to end once its input has (it ends at once,
// as it never started its board library).
constexpr std::chrono::seconds kUntaskedPatience{5};

}  // namespace

std::vector<std::string> SharedHandlesOf(const FlashJob& job) {
    std::vector<std::string> handles;
    for (const auto& snapshot : job.slotSnapshots) {
        if (snapshot && !snapshot->sharedHandle.empty()) {
            handles.push_back(snapshot->sharedHandle);
        }
    }
    return handles;
}

WorkerProcess::WorkerProcess(std::string program, bool kept, std::vector<std::string> shared)
    : program_(std::move(program)), kept_(kept), shared_(std::move(shared)) {}

WorkerProcess::~WorkerProcess() {
    Finish();
}

Result<void> WorkerProcess::Ready(const std::vector<std::string>& needed) {
    const auto has = [this](const std::string& handle) {
        return std::find(inherited_.begin(), inherited_.end(), handle) != inherited_.end();
    };
    if (Running() && std::all_of(needed.begin(), needed.end(), has)) {
        return {};
    }
    Finish();
    std::vector<std::string> handles = kept_ ? shared_ : std::vector<std::string>{};
    for (const std::string& handle : needed) {
        if (std::find(handles.begin(), handles.end(), handle) == handles.end()) {
            handles.push_back(handle);
        }
    }
    auto started = platform::ChildProcess::Start(program_, {kBoardWorkerArgument}, handles);
    if (!started) {
        return started.failure();
    }
    child_ = std::move(*started);
    inherited_ = std::move(handles);
    given_ = false;
    platform::ChildProcess* child = child_.get();
    lines_ = std::make_unique<LineReader>(
        [child](char* buffer, std::size_t size) { return child->Read(buffer, size); });
    return {};
}

void WorkerProcess::TaskEnded() {
    if (!kept_ && child_) {
        child_->CloseInput();  // the worker's last wait: it ends now
    }
}

void WorkerProcess::Give(const std::string& taskLine) {
    given_ = true;
    child_->Write(taskLine);
}

std::string WorkerProcess::Finish() {
    if (!child_) {
        return "";
    }
    child_->CloseInput();
    if (!given_) {
        const auto until = std::chrono::steady_clock::now() + kUntaskedPatience;
        while (child_->Running() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (child_->Running()) {
            child_->Kill();
        }
    }
    lines_.reset();  // read to the end of its output: the process has ended
    const std::string how = child_->Wait();
    child_.reset();
    inherited_.clear();
    return how;
}

void RunInWorker(JobContext& context, const BoardTask& task, std::chrono::seconds silence,
                 WorkerProcess& worker, IssueBarrier* barrier) {
    // A board that ends before it told the ledger (or never starts) arrives all the same: the
    // others need not wait for it.
    struct Arrival {
        IssueBarrier* barrier;
        bool done = false;
        void Arrive() {
            if (barrier != nullptr && !done) {
                done = true;
                barrier->Arrive();
            }
        }
        ~Arrival() { Arrive(); }
    } arrival{barrier};
    JobDisplay& display = context.display;
    JobOutcome& outcome = context.outcome;
    const auto fail = [&](const std::string& why) {
        outcome.started = true;
        outcome.completed = false;
        ShowErrorWithReason(display, why, ids::kBoardProcessEnded, task.board);
    };
    if (const auto ready = worker.Ready(SharedHandlesOf(task.job)); !ready) {
        fail("the board's process could not start: " + ready.reason());
        return;
    }
    platform::ChildProcess* child = &worker.child();
    LineReader& lines = worker.lines();
    BoardTask told = task;
    told.waitToIssue = barrier != nullptr;
    worker.Give(TaskLine(told));
    auto lastWord = std::chrono::steady_clock::now();
    bool stopPassedOn = false;
    bool ended = false;
    bool toldCaptured = false;
    // At the batch's barrier: let through once arrived (its identity told).
    bool letThrough = false;
    std::string why;
    // The process's end seen: its output ended.
    bool gone = false;
    for (;;) {
        if (!stopPassedOn && context.stopRequested && context.stopRequested()) {
            child->Write(ParentLine(ParentWord::Stop));
            stopPassedOn = true;
        }
        if (barrier != nullptr && arrival.done && !letThrough) {
            if (barrier->open()) {
                child->Write(ParentLine(ParentWord::Issue));
                letThrough = true;
            }
            // A worker waiting for the others is not silent of its own accord.
            lastWord = std::chrono::steady_clock::now();
        }
        std::string line;
        const auto got = lines.Next(line, std::chrono::milliseconds(100));
        if (got == LineReader::Got::End) {
            gone = true;
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (got == LineReader::Got::Silence) {
            if (silence.count() > 0 && now - lastWord >= silence) {
                why = "no word from the board for " + std::to_string(silence.count()) + " s";
                child->Kill();
            }
            continue;
        }
        lastWord = now;
        const WorkerWord word = PlayWorkerLine(line, context);
        if (word.kind == WorkerWord::Kind::Asked) {
            child->Write(ParentLine(word.answer ? ParentWord::Yes : ParentWord::No));
        } else if (word.kind == WorkerWord::Kind::ToldLedger) {
            arrival.Arrive();
        } else if (word.kind == WorkerWord::Kind::Ended) {
            ended = true;
            worker.TaskEnded();
        }
        if (!toldCaptured && context.outcome.captured && context.onCaptured) {
            toldCaptured = true;
            context.onCaptured();
        }
        if (ended && worker.kept()) {
            break;  // its next task may come
        }
    }
    if (!ended) {
        const std::string how = worker.Finish();
        fail(why.empty() ? "the board's process ended: " + how : why);
    } else if (gone || stopPassedOn) {
        worker.Finish();  // a stopped worker runs nothing more
    }
}

}  // namespace veldmark
