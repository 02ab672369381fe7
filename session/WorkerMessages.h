// What a board's worker and its parent say to each other, one JSON line each (LineReader reads
// them at both ends):
//   - the parent's first line, the task (TaskLine, TaskOfLine);
//   - the worker's display calls as they come, each step's status with the board's state so far,
//     and the board's state at its end (WorkerDisplay), played on the parent's display
//     (PlayWorkerLine), so that the parent records a job whose worker ended in its middle as far
//     as the worker told it;
//   - the parent's answers, its stop request and its word to issue an identity (ParentLine).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "job/JobContext.h"
#include "job/JobDisplay.h"
#include "session/Provisioning.h"

namespace veldmark {

// What a board's worker does.
struct BoardTask {
    // A job, a board's provisioning, its own identity record read, or its NOR flash compared
    // with a prepared job's images (no record kept of either of the last two).
    enum class Kind { Job, Provision, Identity, Compare };
    Kind kind = Kind::Job;
    std::int32_t board = 0;
    std::string sdkPath;
    std::string jobId;                    // the parent's, for the ledger
    FlashJob job;                         // a job: prepared, its snapshots shared read-only
    ProvisionRequest provision;           // provisioning: the pool
    std::optional<std::string> storeUrl;  // provisioning: the ledger's store
    // Provisioning of one of several boards: the identity issued only on the parent's word.
    bool waitToIssue = false;
    std::string station;
    std::string host;
    std::string command;  // the parent's command line, as the audit trail notes it
};

std::string TaskLine(const BoardTask& task);
// The task of the parent's first line, or none when it is no task. The job's snapshots' shared
// bytes are opened: problem says why they could not be (the task is then given without them).
std::optional<BoardTask> TaskOfLine(const std::string& line, std::string& problem);

// The parent's words to its worker once the task is given.
enum class ParentWord { Yes, No, Stop, Issue, Unknown };
std::string ParentLine(ParentWord word);
ParentWord ParentWordOf(const std::string& line);

// A worker's display: each call told to the parent as a line; a question waits for the parent's
// answer. Its calls may come from several threads.
class WorkerDisplay final : public JobDisplay {
  public:
    WorkerDisplay(std::FILE* output, std::function<bool()> answer)
        : output_(output), answer_(std::move(answer)) {}

    // From now on each step's status carries the board's state so far: a worker that ends in
    // its middle leaves its parent what it had done up to that step.
    void TellStateOf(const JobOutcome& outcome, const SystemDataRecord& systemData,
                     const FlashJob& job);
    // The board's identity is told to the ledger: the others of the batch need not wait for it.
    void TellToldLedger();
    // The job's end, with the board's state when one is known.
    void TellEnd();

    void SetStatusText(const std::string& text) override;
    void SetProgressPosition(int position) override;
    void LockControls() override;
    void UnlockControls() override;
    void SetErrorReason(const std::string& reason) override;
    void ShowErrorBox(int id, const std::string& text) override;
    bool AskYesNo(const std::string& text) override;

  private:
    void Tell(const std::string& line);

    std::mutex mutex_;
    std::FILE* output_;
    std::function<bool()> answer_;
    const JobOutcome* outcome_ = nullptr;
    const SystemDataRecord* systemData_ = nullptr;
    const FlashJob* job_ = nullptr;
};

// What one line of the worker's came to on the parent's side.
struct WorkerWord {
    enum class Kind { DisplayCall, Asked, ToldLedger, Ended, Unknown };
    Kind kind = Kind::Unknown;
    bool answer = false;  // Asked: the parent's display's answer, for the worker
};
// A worker's line played on context: its display call on context's display (a question asked
// there), the board's state it carries in place of context's outcome, identity record and
// partition.
WorkerWord PlayWorkerLine(const std::string& line, JobContext& context);

}  // namespace veldmark
