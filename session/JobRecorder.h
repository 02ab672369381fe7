// The record one job after another leaves: its row in the record store, begun "running" before
// its board is opened and completed at its end, and its line of the JSON-lines record, both made
// from the job's facts (JobFacts) and nothing else.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Result.h"
#include "session/JobFacts.h"
#include "session/JobRecord.h"
#include "store/RecordStore.h"

namespace veldmark {

class JobRecorder {
  public:
    // Without settings nothing is kept.
    explicit JobRecorder(std::optional<JobRecordSettings> settings);

    // Whether the job's files are hashed for a record.
    bool keepsFiles() const { return settings_.has_value(); }
    // The store of the ledger, where there is one.
    store::RecordStore* store() const { return settings_ ? settings_->store.store : nullptr; }

    // The next job's id (a board's worker takes its parent's), instead of a fresh one.
    void UseJobId(std::string id) { nextJobId_ = std::move(id); }
    const std::string& jobId() const { return jobId_; }

    enum class Keep { LineAndRow, RowOnly };
    // A job begins: its id, board, kind, options and start, and its row begun in the store when
    // one is kept. A failure of a store the operator named comes back, and the job is to be
    // refused (its record is then written all the same); any other is told and its row tried
    // whole at the end.
    Result<void> Begin(std::int32_t board, store::JobKind kind, const JobOptions& options,
                       Keep keep = Keep::LineAndRow);
    // The clock of jobs prepared for several boards: started once, before their checks.
    void StartClock();
    // One of them refused before any board was opened: the record of its start on board, not
    // begun in the store, timed from StartClock.
    void BeginRefused(std::int32_t board, store::JobKind kind);
    // The store's name as a refusal names it.
    std::string storeName() const;

    // A job begun and not yet recorded.
    bool pending() const { return pending_; }
    // Seconds since the job began, on a clock that the system time's changes do not move.
    double Seconds() const;
    // Which job this is, run by whom, where and when: the facts its end adds to.
    JobFacts Facts() const;
    store::RecordStore::LedgerTag LedgerTag() const;

    // The running row learns the identity the job captured. Not told when it fails: the row is
    // completed at the job's end, or swept as abandoned.
    void NoteIdentityAtStart(const store::IdentitySeen& identity);

    // The job's end: its line appended (where this program writes them) and its row completed.
    void Record(const JobFacts& facts);

  private:
    void Start(std::int32_t board, store::JobKind kind);
    void EndStoreRow(const store::JobRow& row);

    std::optional<JobRecordSettings> settings_;
    std::string jobId_;
    std::string nextJobId_;
    std::int32_t board_ = 0;
    store::JobKind kind_ = store::JobKind::Image;
    JobOptions options_;
    std::chrono::system_clock::time_point started_;
    std::chrono::steady_clock::time_point startedSteady_;
    bool pending_ = false;
    bool lineToo_ = true;
    // The job's row in the record store: begun as "running"; not begun (a job refused before
    // any board) or its start failed (and was told), so written whole at the end; or none, as
    // the store the operator named refused the job.
    enum class StoreRow { NotBegun, Begun, BeginFailed, Refused } storeRow_ = StoreRow::NotBegun;
};

}  // namespace veldmark
