// The worker's side: the board's task read from the parent, run on a job session of its own,
// each display call told back as a line, the parent's answers and stop request heard.
#include "session/BoardWorker.h"

#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "device/DeviceLibraryLoader.h"
#include "platform/ProcessIdentity.h"
#include "platform/StopRequests.h"
#include "res/StringTable.h"
#include "session/BoardReads.h"
#include "session/JobSession.h"
#include "session/LineReader.h"
#include "session/WorkerMessages.h"
#include "store/StoreLocation.h"

namespace veldmark {

namespace {

// What the parent tells a worker once its task is given, heard as the job asks for it: its
// answers to the job's questions, a stop request, and its word to issue an identity. The parent
// ends the worker's input when it has heard the job's end.
class ParentWords {
  public:
    explicit ParentWords(LineReader& lines) : lines_(lines) {}

    // Whether a stop has been asked, of the words come so far. A parent that has gone (killed)
    // before the job's end asks it too: no one would record the job, and a station started
    // again would find the board held.
    bool stopAsked() {
        std::string line;
        LineReader::Got got;
        while ((got = lines_.Next(line, std::chrono::milliseconds(0))) == LineReader::Got::Line) {
            Hear(line);
        }
        const std::lock_guard lock(mutex_);
        stop_ = stop_ || got == LineReader::Got::End;
        return stop_;
    }

    // The parent's next answer; No when the parent has gone.
    bool NextAnswer() {
        if (!WaitFor([this] { return !answers_.empty(); })) {
            return false;
        }
        const std::lock_guard lock(mutex_);
        const bool answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

    // Waits until the parent lets the board's identity be issued (the batch's other boards have
    // told the ledger theirs), a stop is asked, or the parent has gone.
    void WaitToIssue() {
        WaitFor([this] { return issue_ || stop_; });
    }

  private:
    void Hear(const std::string& line) {
        const ParentWord word = ParentWordOf(line);
        const std::lock_guard lock(mutex_);
        if (word == ParentWord::Stop) {
            stop_ = true;
        } else if (word == ParentWord::Issue) {
            issue_ = true;
        } else if (word == ParentWord::Yes || word == ParentWord::No) {
            answers_.push_back(word == ParentWord::Yes);
        }
    }

    // False when the parent went before it came.
    template <class Came>
    bool WaitFor(Came came) {
        for (std::string line;;) {
            {
                const std::lock_guard lock(mutex_);
                if (came()) {
                    return true;
                }
            }
            if (!lines_.Next(line)) {
                return false;
            }
            Hear(line);
        }
    }

    LineReader& lines_;
    std::mutex mutex_;
    std::deque<bool> answers_;
    bool issue_ = false;
    bool stop_ = false;
};

}  // namespace

namespace {

// One task on the board, told on output; false when it could not be run at all.
bool RunTask(const BoardTask& task, const std::string& problem, device::DeviceLibrary& library,
             LineReader& lines, std::FILE* output, const std::string& program) {
    ParentWords parent(lines);
    WorkerDisplay display(output, [&parent] { return parent.NextAnswer(); });
    JobRecordSettings record{program, "", "", {}};
    record.keepRecords = false;
    std::unique_ptr<store::RecordStore> ledger;
    if (task.storeUrl) {
        if (const auto location = store::ParseStoreUrl(*task.storeUrl)) {
            ledger = store::MakeStore(*location);
            // The parent's own, for the audit trail: a rework this worker retires is its command's.
            ledger->Note({platform::UserName(), task.host, task.command});
            record.store.store = ledger.get();
            record.store.station = task.station;
            record.store.host = task.host;
        }
    }
    JobSession session(library, display, task.sdkPath, record);
    session.StopWhen([&parent] {
        return parent.stopAsked() || platform::StopRequested() != platform::StopSignal::None;
    });
    session.UseJobId(task.jobId);
    display.TellStateOf(session.outcome(), session.systemData(), session.job());
    if (task.kind == BoardTask::Kind::Provision) {
        ProvisionRequest request = task.provision;
        if (task.waitToIssue) {
            request.beforeIssuing = [&display, &parent, &ledger] {
                if (ledger) {
                    ledger->Disconnect();  // while it waits for the others, a place free
                }
                display.TellToldLedger();
                parent.WaitToIssue();
            };
        }
        session.Provision(task.board, request);
    } else if (task.kind == BoardTask::Kind::Identity) {
        // The board's own record, told back as the board's state.
        session.RunOnBoard(task.board, TakeBoardIdentity);
    } else if (task.kind == BoardTask::Kind::Compare && problem.empty()) {
        session.RunOnBoard(task.board, [&task](JobContext& context) {
            return CompareWithImages(context, task.job);
        });
    } else {
        if (!problem.empty()) {
            ShowErrorWithReason(display, problem, ids::kWorkMemoryFailed, "image");
            display.TellEnd();
            return false;
        }
        session.RunPrepared(task.job, task.board);
    }
    session.Wait();
    display.TellEnd();
    return true;
}

}  // namespace

int RunBoardWorker(std::FILE* input, std::FILE* output, const std::string& program) {
    // The parent's lines, its task first; the input lasts as long as this process.
    LineReader lines(
        [input](char* buffer, std::size_t size) -> std::size_t {
            return std::fgets(buffer, static_cast<int>(size), input) != nullptr
                       ? std::strlen(buffer)
                       : 0;
        },
        LineReader::AtDestruction::LetGo);
    // The next task, past any word of the parent's that came after the last task had ended (a
    // stop said as it ended); none once the input has ended.
    const auto nextTask = [&lines](std::string& problem) -> std::optional<BoardTask> {
        for (std::string line; lines.Next(line);) {
            if (ParentWordOf(line) == ParentWord::Unknown) {
                return TaskOfLine(line, problem);
            }
        }
        return std::nullopt;
    };
    std::string problem;
    auto task = nextTask(problem);
    if (!task) {
        return 0;  // started ahead for a board that never came: nothing to do, nothing to say
    }
    // A stop comes from the parent; a signal sent to this process itself stops the job too.
    platform::CatchStopRequests();
    device::DeviceLibraryLoadError error;
    const auto library = device::LoadDeviceLibrary(error);
    if (!library) {
        WorkerDisplay display(output, [] { return false; });
        display.ShowErrorBox(ids::kLibraryMissing,
                             res::Format(ids::kLibraryMissing, error.library, error.detail));
        display.TellEnd();
        return 1;
    }
    // The library's start-up, as every program of it has: the boards enumerated once, for
    // every task this process runs.
    std::int32_t boards[device::kMaxBoards] = {};
    library->EnumAttachIPDev(boards);
    while (task) {
        if (!RunTask(*task, problem, *library, lines, output, program)) {
            return 1;
        }
        if (platform::StopRequested() != platform::StopSignal::None) {
            return 0;
        }
        problem.clear();
        task = nextTask(problem);
    }
    return 0;
}

}  // namespace veldmark
