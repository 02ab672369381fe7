// The worker's side: the board's task read from the parent, run on a job session of its own,
// each display call told back as a line, the parent's answers and stop request heard.
#include "session/BoardWorker.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "device/DeviceLibraryLoader.h"
#include "platform/StopRequests.h"
#include "res/StringTable.h"
#include "session/JobSession.h"
#include "session/WorkerMessages.h"
#include "store/StoreLocation.h"

namespace veldmark {

namespace {

using Json = nlohmann::json;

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

}  // namespace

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
