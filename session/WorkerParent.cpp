// The parent's side of a board's worker: the worker started with the board's task, its lines
// read and played on the job's display, its questions answered, a stop passed on.
#include "session/BoardWorker.h"

#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "res/StringTable.h"
#include "session/LineReader.h"
#include "session/WorkerMessages.h"

namespace veldmark {

namespace {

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
                 const std::string& program, IssueBarrier* barrier) {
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
    auto started =
        platform::ChildProcess::Start(program, {kBoardWorkerArgument}, SharedHandles(task.job));
    if (!started) {
        fail("the board's process could not start: " + started.reason());
        return;
    }
    const std::unique_ptr<platform::ChildProcess> child = std::move(*started);
    BoardTask told = task;
    told.waitToIssue = barrier != nullptr;
    child->Write(TaskLine(told));
    LineReader lines(
        [&child](char* buffer, std::size_t size) { return child->Read(buffer, size); });
    auto lastWord = std::chrono::steady_clock::now();
    bool stopPassedOn = false;
    bool ended = false;
    bool toldCaptured = false;
    // At the batch's barrier: let through once arrived (its identity told).
    bool letThrough = false;
    std::string why;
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
            child->CloseInput();  // the worker's last wait: it ends now
        }
        if (!toldCaptured && context.outcome.captured && context.onCaptured) {
            toldCaptured = true;
            context.onCaptured();
        }
    }
    const std::string how = child->Wait();
    if (!ended) {
        fail(why.empty() ? "the board's process ended: " + how : why);
    }
}

}  // namespace veldmark
