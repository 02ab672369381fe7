// The parent's side of a board's worker: the worker started with the board's task, its lines
// read and played on the job's display, its questions answered, a stop passed on.
#include "session/BoardWorker.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/ChildProcess.h"
#include "res/StringTable.h"
#include "session/WorkerMessages.h"

namespace veldmark {

namespace {

using Json = nlohmann::json;

// The lines a worker writes, as they come, for the parent's thread that waits for them.
class WorkerLines {
  public:
    explicit WorkerLines(platform::ChildProcess& child)
        : reader_([this, &child] {
              char buffer[4096];
              std::string partial;
              for (std::size_t got; (got = child.Read(buffer, sizeof buffer)) > 0;) {
                  partial.append(buffer, got);
                  for (auto end = partial.find('\n'); end != std::string::npos;
                       end = partial.find('\n')) {
                      Push(partial.substr(0, end));
                      partial.erase(0, end + 1);
                  }
              }
              const std::lock_guard lock(mutex_);
              ended_ = true;
              ready_.notify_all();
          }) {}
    ~WorkerLines() { reader_.join(); }

    enum class Got { Line, Silence, End };
    // The next line, waiting up to wait: Silence when none came, End when there are no more.
    Got Next(std::string& line, std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, wait, [this] { return !lines_.empty() || ended_; });
        if (!lines_.empty()) {
            line = std::move(lines_.front());
            lines_.pop_front();
            return Got::Line;
        }
        return ended_ ? Got::End : Got::Silence;
    }

  private:
    void Push(std::string line) {
        const std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
        ready_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> lines_;
    bool ended_ = false;
    std::thread reader_;
};

Json TaskToJson(const BoardTask& task, bool waitToIssue) {
    Json json = {{"task", task.kind == BoardTask::Kind::Job ? "job" : "provision"},
                 {"board", task.board},
                 {"sdk", task.sdkPath},
                 {"job_id", task.jobId},
                 {"job", JobToJson(task.job)},
                 {"station", task.station},
                 {"host", task.host}};
    if (task.kind == BoardTask::Kind::Provision) {
        json["provision"] = {{"pool", task.provision.pool},
                             {"replace", task.provision.replace},
                             {"reason", task.provision.reason},
                             {"wait_to_issue", waitToIssue}};
        json["store"] = task.storeUrl ? Json(*task.storeUrl) : Json();
    }
    return json;
}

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
    std::string reason;
    const auto fail = [&](const std::string& why) {
        outcome.started = true;
        outcome.completed = false;
        ShowErrorWithReason(display, why, ids::kBoardProcessEnded, task.board);
    };
    auto child = platform::ChildProcess::Start(program, {kBoardWorkerArgument},
                                               SharedHandles(task.job), reason);
    if (!child) {
        fail("the board's process could not start: " + reason);
        return;
    }
    child->Write(MessageLine(TaskToJson(task, barrier != nullptr)));
    WorkerLines lines(*child);
    auto lastWord = std::chrono::steady_clock::now();
    bool stopPassedOn = false;
    bool ended = false;
    bool toldCaptured = false;
    // At the batch's barrier: let through once arrived (its identity told).
    bool letThrough = false;
    std::string why;
    for (;;) {
        if (!stopPassedOn && context.stopRequested && context.stopRequested()) {
            child->Write(MessageLine({{"stop", true}}));
            stopPassedOn = true;
        }
        if (barrier != nullptr && arrival.done && !letThrough) {
            if (barrier->open()) {
                child->Write(MessageLine({{"issue", true}}));
                letThrough = true;
            }
            // A worker waiting for the others is not silent of its own accord.
            lastWord = std::chrono::steady_clock::now();
        }
        std::string line;
        const auto got = lines.Next(line, std::chrono::milliseconds(100));
        if (got == WorkerLines::Got::End) {
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (got == WorkerLines::Got::Silence) {
            if (silence.count() > 0 && now - lastWord >= silence) {
                why = "no word from the board for " + std::to_string(silence.count()) + " s";
                child->Kill();
            }
            continue;
        }
        lastWord = now;
        const Json message = Json::parse(line, nullptr, false);
        if (!message.is_object()) {
            continue;
        }
        if (message.contains("status")) {
            display.SetStatusText(message["status"].get<std::string>());
        } else if (message.contains("progress")) {
            display.SetProgressPosition(message["progress"].get<int>());
        } else if (message.contains("lock")) {
            display.LockControls();
        } else if (message.contains("unlock")) {
            display.UnlockControls();
        } else if (message.contains("reason")) {
            display.SetErrorReason(message["reason"].get<std::string>());
        } else if (message.contains("error")) {
            display.ShowErrorBox(message["error"].get<int>(), message.value("text", ""));
        } else if (message.contains("told_ledger")) {
            arrival.Arrive();
        } else if (message.contains("ask")) {
            const bool yes = display.AskYesNo(message["ask"].get<std::string>());
            child->Write(MessageLine({{"answer", yes}}));
        } else if (message.contains("end")) {
            ApplyBoardState(message["end"], context);
            ended = true;
            child->CloseInput();  // the worker's last wait: it ends now
        }
        if (message.contains("so_far")) {
            ApplyBoardState(message["so_far"], context);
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
