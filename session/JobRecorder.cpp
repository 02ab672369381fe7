#include "session/JobRecorder.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "platform/ProcessIdentity.h"
#include "session/JobRows.h"
#include "session/UnwrittenRows.h"

namespace veldmark {

namespace {

store::ProcessTag ThisProcess() {
    // Looked up once, on the first call, and kept, since it stays the same while the process runs.
    static const platform::ProcessIdentity self = platform::ThisProcess();
    return {self.id, self.start};
}

}  // namespace

JobRecorder::JobRecorder(std::optional<JobRecordSettings> settings)
    : settings_(std::move(settings)) {}

void JobRecorder::Start(std::int32_t board, store::JobKind kind) {
    // An id set beforehand serves one job only: exchange empties it, so the next job gets a new
    // one.
    jobId_ = nextJobId_.empty() ? NewJobId() : std::exchange(nextJobId_, "");
    board_ = board;
    kind_ = kind;
    // Clears what the previous job left behind. The clock and pending_ are not touched here; the
    // callers see to those.
    options_ = JobOptions{};
    storeRow_ = StoreRow::NotBegun;
    lineToo_ = true;
}

Result<void> JobRecorder::Begin(std::int32_t board, store::JobKind kind, const JobOptions& options,
                                Keep keep) {
    // Has to come before Facts() below, which takes the start time and the seconds from this
    // clock.
    StartClock();
    Start(board, kind);
    options_ = options;
    lineToo_ = keep == Keep::LineAndRow;
    const bool keeps = settings_ && settings_->keepRecords;
    // Something is due if a line is wanted or a store is in play. With the row alone asked for and
    // no store, nothing is pending.
    pending_ = keeps && (lineToo_ || settings_->store.any());
    if (!keeps || !settings_->store.any()) {
        return {};
    }
    const StoreSettings& store = settings_->store;
    // The facts' result is still Running, so StoreRowOf gives only the start of the row. A null
    // store gets this far only when it is required, and then fails with the reason it is
    // unavailable.
    const auto begun = store.store != nullptr ? store.store->BeginJob(StoreRowOf(Facts()))
                                              : Result<void>(Failure{store.unavailable});
    if (begun) {
        storeRow_ = StoreRow::Begun;
        return {};
    }
    if (!store.required) {
        if (store.onFailure) {
            store.onFailure(board, storeName(), begun.reason());
        }
        storeRow_ = StoreRow::BeginFailed;
        return {};  // the row is tried once more, whole, at the job's end
    }
    // The operator named the store: no job goes unrecorded there.
    storeRow_ = StoreRow::Refused;
    // The one path that returns a failure. pending_ stays as set above, so the refused job can
    // still get its JSON line, while EndStoreRow leaves the store alone.
    return begun;
}

void JobRecorder::BeginRefused(std::int32_t board, store::JobKind kind) {
    Start(board, kind);
    // The clock is not started here, so the start time is whatever StartClock last set. The row
    // stays NotBegun, and EndStoreRow will import it whole.
    pending_ = settings_.has_value();
}

void JobRecorder::StartClock() {
    started_ = std::chrono::system_clock::now();
    // The system clock gives the time to show; the steady one gives the length, which stays right
    // if the system time is changed during the job.
    startedSteady_ = std::chrono::steady_clock::now();
}

std::string JobRecorder::storeName() const {
    if (!settings_) {
        return "";
    }
    const StoreSettings& store = settings_->store;
    // A store that is there names itself; the configured name serves when there is none.
    return store.store != nullptr ? store.store->name() : store.name;
}

double JobRecorder::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - startedSteady_).count();
}

JobFacts JobRecorder::Facts() const {
    JobFacts facts;
    facts.jobId = jobId_;
    if (settings_) {
        facts.program = settings_->program;
        facts.version = settings_->version;
        facts.station = settings_->store.station;
        facts.host = settings_->store.host;
        facts.recipe = settings_->recipe;
    }
    facts.process = ThisProcess();
    facts.board = board_;
    facts.kind = kind_;
    facts.started = started_;
    // The end and the seconds are those of this call, so the facts for the final record must be
    // taken when the job ends. The result stays Running until AddOutcome sets it.
    facts.ended = std::chrono::system_clock::now();
    facts.seconds = Seconds();
    facts.options = options_;
    return facts;
}

store::RecordStore::LedgerTag JobRecorder::LedgerTag() const {
    if (!settings_) {
        return {jobId_, "", "", ThisProcess(), board_};
    }
    return {jobId_, settings_->store.station, settings_->store.host, ThisProcess(), board_};
}

void JobRecorder::NoteIdentityAtStart(const store::IdentitySeen& identity) {
    // Only a row that was begun can take the note. The result is dropped on purpose: a failure
    // here does not stop the job, and the final row carries the start identity again.
    if (storeRow_ == StoreRow::Begun && store() != nullptr) {
        (void)store()->NoteIdentityAtStart(jobId_, identity);
    }
}

void JobRecorder::Record(const JobFacts& facts) {
    // Cleared before anything can return, so the job is no longer pending even if a write below
    // fails.
    pending_ = false;
    if (!settings_ || !settings_->keepRecords) {
        return;  // a worker's: its parent records the job
    }
    // The line is written before the store is tried, and a failure of either does not keep the
    // other from being attempted.
    if (lineToo_) {
        const std::string path = settings_->path.empty() ? DefaultJobRecordPath() : settings_->path;
        const std::string line = RecordLineOf(facts).dump(
            -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        // A folder the user named must exist; the default one is made.
        if (const auto appended = AppendJobRecord(path, line, settings_->path.empty());
            !appended && settings_->onFailure) {
            settings_->onFailure(board_, path, appended.reason());
        }
    }
    if (settings_->store.any()) {
        EndStoreRow(StoreRowOf(facts));
    }
}

void JobRecorder::EndStoreRow(const store::JobRow& row) {
    const StoreSettings& settings = settings_->store;
    if (settings.store == nullptr || storeRow_ == StoreRow::Refused) {
        return;  // the store refused the job, which said so
    }
    // A row never begun (the store failed then) is tried whole now; so is a begun one the store
    // no longer has (a standby promoted before it received the row's start).
    const auto ended = settings.store->EndOrImport(row);
    if (!ended && settings.unwritten != nullptr) {
        const auto kept = settings.unwritten->Keep(row);
        if (settings.onFailure) {
            settings.onFailure(board_, settings.store->name(),
                               kept ? ended.reason() + "; the row is kept in " +
                                          settings.unwritten->path() + " until the store is back"
                                    : ended.reason() + "; nor could it be kept in " +
                                          settings.unwritten->path() + " (" + kept.reason() +
                                          "): it is held in memory until the file or the "
                                          "store takes it");
        }
        return;
    }
    // Told once a job: a row whose start failed was said then.
    if (!ended && storeRow_ != StoreRow::BeginFailed && settings.onFailure) {
        settings.onFailure(board_, settings.store->name(), ended.reason());
    }
}

}  // namespace veldmark
