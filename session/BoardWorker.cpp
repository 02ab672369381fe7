#include "session/BoardWorker.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "device/DeviceLibraryLoader.h"
#include "platform/ChildProcess.h"
#include "platform/StopRequests.h"
#include "res/StringTable.h"
#include "session/JobSession.h"
#include "session/WorkerMessages.h"
#include "store/StoreLocation.h"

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

// What the parent tells a worker once its task is given: its answers to the job's questions,
// and a stop request. Read on a thread of their own, so that a stop is heard while the job runs;
// the parent ends the worker's input when it has heard the job's end.
class ParentMessages {
  public:
    explicit ParentMessages(std::FILE* input)
        : reader_([this, input] {
              std::string line;
              for (int c; (c = std::fgetc(input)) != EOF;) {
                  if (c != '\n') {
                      line.push_back(static_cast<char>(c));
                      continue;
                  }
                  const Json message = Json::parse(line, nullptr, false);
                  line.clear();
                  const std::lock_guard lock(mutex_);
                  if (message.is_object() && message.contains("stop")) {
                      stop_ = true;
                      ready_.notify_all();
                  } else if (message.is_object() && message.contains("issue")) {
                      issue_ = true;
                      ready_.notify_all();
                  } else if (message.is_object() && message.contains("answer")) {
                      answers_.push_back(message["answer"].is_boolean() &&
                                         message["answer"].get<bool>());
                      ready_.notify_all();
                  }
              }
              const std::lock_guard lock(mutex_);
              ended_ = true;
              ready_.notify_all();
          }) {}
    ~ParentMessages() { reader_.join(); }

    bool stopAsked() {
        const std::lock_guard lock(mutex_);
        return stop_;
    }

    // The parent's next answer; No when the parent has gone.
    bool NextAnswer() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !answers_.empty() || ended_; });
        if (answers_.empty()) {
            return false;
        }
        const bool answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

    // Waits until the parent lets the board's identity be issued (the batch's other boards have
    // told the ledger theirs), a stop is asked, or the parent has gone.
    void WaitToIssue() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return issue_ || stop_ || ended_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<bool> answers_;
    bool issue_ = false;
    bool stop_ = false;
    bool ended_ = false;
    std::thread reader_;
};

// A worker's display: each call a JSON line on output, a question answered by the parent.
class WorkerDisplay final : public JobDisplay {
  public:
    WorkerDisplay(ParentMessages& parent, std::FILE* output) : parent_(parent), output_(output) {}

    // Each step's status carries the board's state so far: a worker that ends in its middle
    // leaves its parent what it had done up to that step.
    void SetStatusText(const std::string& text) override {
        Json message = {{"status", text}};
        if (state_) {
            message["so_far"] = state_();
        }
        Tell(message);
    }
    void TellStateWith(std::function<Json()> state) { state_ = std::move(state); }
    void SetProgressPosition(int position) override { Tell({{"progress", position}}); }
    void LockControls() override { Tell({{"lock", true}}); }
    void UnlockControls() override { Tell({{"unlock", true}}); }
    void SetErrorReason(const std::string& reason) override { Tell({{"reason", reason}}); }
    void ShowErrorBox(int id, const std::string& text) override {
        Tell({{"error", id}, {"text", text}});
    }
    bool AskYesNo(const std::string& text) override {
        Tell({{"ask", text}});
        return parent_.NextAnswer();
    }
    void Tell(const Json& json) {
        const std::lock_guard lock(mutex_);
        std::fputs(MessageLine(json).c_str(), output_);
        std::fflush(output_);
    }

  private:
    std::mutex mutex_;
    std::function<Json()> state_;
    ParentMessages& parent_;
    std::FILE* output_;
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

int RunBoardWorker(std::FILE* input, std::FILE* output, const std::string& program) {
    char first[1 << 16];
    std::string text;
    while (std::fgets(first, sizeof first, input) != nullptr) {
        text += first;
        if (!text.empty() && text.back() == '\n') {
            break;
        }
    }
    const Json task = Json::parse(text, nullptr, false);
    if (task.is_discarded() || !task.is_object()) {
        std::fputs("veldmark-cli: a board's worker was given no task\n", stderr);
        return 2;
    }
    // A stop comes from the parent; a signal sent to this process itself stops the job too.
    platform::CatchStopRequests();
    ParentMessages parent(input);
    WorkerDisplay display(parent, output);
    const std::int32_t board = task.value("board", 0);
    device::DeviceLibraryLoadError error;
    const auto library = device::LoadDeviceLibrary(error);
    if (!library) {
        display.ShowErrorBox(ids::kLibraryMissing,
                             res::Format(ids::kLibraryMissing, error.library, error.detail));
        display.Tell({{"end", Json::object()}});
        return 1;
    }
    // The library's start-up, as every program of it has: the boards enumerated once.
    std::int32_t boards[device::kMaxBoards] = {};
    library->EnumAttachIPDev(boards);
    JobRecordSettings record{program, "", "", {}};
    record.keepRecords = false;
    std::unique_ptr<store::RecordStore> ledger;
    if (task.contains("store") && task["store"].is_string()) {
        if (const auto location = store::ParseStoreUrl(task["store"].get<std::string>())) {
            ledger = store::MakeStore(*location);
            record.store.store = ledger.get();
            record.store.station = task.value("station", "");
            record.store.host = task.value("host", "");
        }
    }
    JobSession session(*library, display, task.value("sdk", ""), record);
    session.StopWhen([&parent] {
        return parent.stopAsked() || platform::StopRequested() != platform::StopSignal::None;
    });
    session.UseJobId(task.value("job_id", ""));
    display.TellStateWith([&session] {
        return BoardStateToJson(session.outcome(), session.systemData(), session.job());
    });
    if (task.value("task", "") == "provision") {
        const Json provision = task.value("provision", Json::object());
        ProvisionRequest request;
        request.pool = provision.value("pool", "");
        request.replace = provision.value("replace", false);
        request.reason = provision.value("reason", "");
        if (provision.value("wait_to_issue", false)) {
            request.beforeIssuing = [&display, &parent, &ledger] {
                if (ledger) {
                    ledger->Disconnect();  // while it waits for the others, a place free
                }
                display.Tell({{"told_ledger", true}});
                parent.WaitToIssue();
            };
        }
        session.Provision(board, request);
    } else {
        std::string problem;
        const FlashJob job = JobFromJson(task.value("job", Json::object()), problem);
        if (!problem.empty()) {
            ShowErrorWithReason(display, problem, ids::kWorkMemoryFailed, "image");
            display.Tell({{"end", Json::object()}});
            return 1;
        }
        session.RunPrepared(job, board);
    }
    session.Wait();
    display.Tell(
        {{"end", BoardStateToJson(session.outcome(), session.systemData(), session.job())}});
    return 0;
}

}  // namespace veldmark
