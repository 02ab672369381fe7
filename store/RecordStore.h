// The station's record store: a row for every job on every board, written as "running" before
// the board is opened and completed at the job's end, with the files the job read and the
// identity record as it was at the start and at the end; and the queries of its history. The
// same SQL runs on either engine (a SQLite file, or a PostgreSQL server a line's stations
// share); calls from several threads at once take turns.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "store/AuditTrail.h"
#include "store/JobRow.h"
#include "store/Pool.h"
#include "store/Recipe.h"
#include "store/Schema.h"
#include "store/ServerReplication.h"
#include "store/SqlConnection.h"
#include "store/StationBeat.h"
#include "store/StoreRoles.h"
#include "store/StoreTime.h"

namespace veldmark::store {

struct LedgerWrite;

// How a program opens the store: to write it (made where missing, its schema brought up to date),
// or as a reader (history, pool list): never made nor migrated, and left as it is where this
// program may not write it.
enum class StoreAccess { ReadWrite, Existing };

class RecordStore {
  public:
    // shown: how messages name it (never with a password).
    RecordStore(std::unique_ptr<SqlConnection> connection, std::string shown,
                StoreAccess access = StoreAccess::ReadWrite);

    const std::string& name() const { return shown_; }

    // Connects and brings the schema up to date, once; again after the connection was lost.
    // A reader's: connects, and refuses a store that is not there or whose schema is not this
    // program's.
    Result<void> Open();
    bool reader() const { return access_ == StoreAccess::Existing; }
    // The server's connection given back while this program waits (the next call connects
    // again): a line's server has places for so many.
    void Disconnect() {
        const std::lock_guard lock(mutex_);
        connection_->Disconnect();
    }
    // Whether this program may write it, once opened.
    bool writable() const { return connection_->writable(); }
    // What the audit trail notes of this program (its host, its command; on SQLite its user).
    void Note(const SessionNote& note) {
        const std::lock_guard lock(mutex_);
        note_ = note;
        connection_->Note(note);
    }
    const SessionNote& note() const { return note_; }

    // The job's row, "running", with the identity record as captured at its start when known.
    Result<void> BeginJob(const JobRow& row);
    // The running row's identity as the job captured it, before it erased anything: a job that
    // dies later is still found by the board it touched.
    Result<void> NoteIdentityAtStart(const std::string& jobId, const IdentitySeen& identity);
    // The row completed: its end, result, texts, figures, identity at the end and files.
    Result<void> EndJob(const JobRow& row);

    // The jobs the query matches, newest first, with their identities; with their files too
    // when asked.
    Result<std::vector<JobRow>> Find(const HistoryQuery& query, bool withFiles = false);
    // How many jobs the query matches, by result and by station.
    Result<HistorySummary> Summarize(const HistoryQuery& query);
    // The boards the query's jobs passed and failed, by hour, station and recipe, oldest first.
    Result<std::vector<HourCount>> Hourly(const HistoryQuery& query);
    // The query's failed jobs grouped by their last message and its reason, the most frequent
    // first.
    Result<std::vector<FailureCount>> Failures(const HistoryQuery& query);
    // How many identities each pool gave boards (provisioned, ok) in the jobs the query matches.
    Result<std::map<std::string, std::int64_t>> IssuedByPool(const HistoryQuery& query);

    // This station's rows still "running" on this host whose process is gone (alive says which
    // are not): completed from what finished knows of them (the job's own record, when the job
    // reached its end but its row could not be completed), else "abandoned", ended now.
    struct Sweep {
        int completed = 0;
        int abandoned = 0;
    };
    using Finished = std::function<std::optional<JobRow>(const std::string& jobId)>;
    Result<Sweep> SweepGoneRows(const std::string& station, const std::string& host,
                                const std::function<bool(const ProcessTag&)>& alive,
                                const Finished& finished = {});

    // The label printed for the job's board (after its end): where it went, or why not.
    Result<void> NoteLabel(const std::string& jobId, const std::string& label);

    // A finished job's row as its job left it: a running row of it completed, or the row
    // added whole where there is none; nothing where it is complete already.
    Result<void> EndOrImport(const JobRow& row);

    // A job from elsewhere (an earlier JSON-lines record), whole; false when its id is already
    // here.
    Result<bool> Import(const JobRow& row);

    // The identity pools and their ledger.

    // A new pool; refused when its serial numbers or MACs could meet another pool's.
    Result<void> AddPool(const PoolSpec& pool);
    // The pool of this name, without counting its ledger; refused when there is none.
    Result<PoolSpec> FindPool(const std::string& name);
    // Every pool, or the one named, with what its ledger holds.
    Result<std::vector<PoolStatus>> PoolStatuses(const std::optional<std::string>& name = {});

    // Who takes or settles an identity: the job, its station and program, the board.
    struct LedgerTag {
        std::string jobId;
        std::string station;
        std::string host;
        ProcessTag process;
        std::int32_t board = 0;
    };
    // The pool's next identity, reserved for tag in one short transaction: a released one
    // first, else the next never issued (skipping one the ledger holds already). Refused when
    // the pool is used up or not there. A pool that last issued on another server history (a
    // standby promoted since, a server restored) first voids its reserved and released entries
    // and steps past its failover margin, voided: what the old server issued and never passed
    // on is never issued twice.
    Result<Identity> Reserve(const std::string& pool, const LedgerTag& tag);
    // A reserved identity's end: committed (read back on the board), released (its write never
    // began) or voided (its write began and was not proven).
    Result<void> Settle(const Identity& identity, LedgerState state, const LedgerTag& tag);

    // What the ledger holds of a serial number (its 8 bytes in hex) or a MAC, either. An entry
    // of an identity found on a board may hold one of the two alone (the other empty), where
    // another entry holds the other.
    struct LedgerEntry {
        std::string serialHex;
        std::string mac;
        std::string pool;
        LedgerState state = LedgerState::Reserved;
        std::int32_t board = 0;
        std::string jobId;
        std::string station;
    };
    Result<std::vector<LedgerEntry>> LedgerFor(const std::string& serialHex,
                                               const std::string& mac);
    // A valid identity a job read on tag's board, told to the ledger: held there as reserved,
    // voided or released, it is committed to this board; not held, and within a pool's ranges,
    // it is entered as found on this board, committed (the half another entry does not hold,
    // where one holds the other); a released entry that shares half of it is voided. The
    // entries that pair its serial number or its MAC otherwise, or that another board was found
    // carrying, come back as clashes: the same identity on two boards.
    struct Sighting {
        bool reconciled = false;
        bool found = false;
        std::vector<LedgerEntry> clashes;
    };
    Result<Sighting> SeeIdentity(const std::string& serialHex, const std::string& mac,
                                 const LedgerTag& tag);
    // Rework: the identity the ledger holds committed to tag's board at tag's station, retired
    // with the reason, never issued again. False, and nothing retired, when it holds none such.
    Result<bool> Retire(const std::string& serialHex, const std::string& mac,
                        const std::string& reason, const LedgerTag& tag);
    // This station's reservations of gone programs: voided (whether their write began is not
    // known). How many.
    Result<int> VoidGoneReservations(const std::string& station, const std::string& host,
                                     const std::function<bool(const ProcessTag&)>& alive);

    // The recipes.

    // recipe as the next version of its name (its version and added time are the store's),
    // unless the newest version holds the same already: then that one, not added.
    Result<RecipeAdded> AddRecipe(const StoredRecipe& recipe);
    // The version named, or the newest; refused, with the recipes there are, when there is none.
    Result<StoredRecipe> FindRecipe(const RecipeName& name);
    // The newest version of every recipe, by name, each with how many versions it has.
    Result<std::vector<StoredRecipe>> Recipes();
    // The newest version of the recipe (0: a recipe file of that name) whose image or SDK restore
    // job left a board with this valid serial number (its 8 bytes in hex) and ended ok, if one
    // did: that board needs it no more. On PostgreSQL only this login's rows (and those of
    // before logins) count.
    Result<std::optional<std::int64_t>> PassedVersion(const std::string& serialHex,
                                                      const std::string& recipe);

    // The server's history: PostgreSQL's system identifier and timeline ("7727.../00000002"),
    // which a promoted standby or a restored server changes; empty for a SQLite file.
    Result<std::string> ServerHistory();
    // What the server does with what it is given: its standbys and how it waits for them.
    Result<ServerReplication> ReplicationOfServer();

    // The stations.

    // The station's heartbeat: its row written whole, its seen time the store's clock's now.
    Result<void> Beat(const StationBeat& beat);
    // The store's clock (the server's; on SQLite this computer's): what a station's is held to,
    // and what says whether a station is up.
    Result<UtcMilliseconds> StoreClock();
    // Every station's last beat, by name and host.
    Result<std::vector<StationBeat>> Stations();

    // The roles and the audit trail (StoreRoles.h, AuditTrail.h).

    // Whether this login may do what role may (always, on SQLite).
    Result<bool> Holds(StoreRole role);
    // The schema brought up to date, the roles made where missing and their privileges given, by
    // the store's owner: what was done, a line each. Run again, it makes nothing twice.
    Result<std::vector<std::string>> SetUpRoles();
    // What became of the schema at its first opening: "schema: made, version N", brought up
    // from an earlier one, or up to date.
    std::string SchemaSaid() const;
    // A login of user with role alone (made, or moved from another role), its password set when
    // given: what was done.
    Result<std::string> MakeLogin(const std::string& user, StoreRole role,
                                  const std::optional<std::string>& password);
    // The audit trail's lines the query matches, newest first.
    Result<std::vector<AuditEntry>> Audit(const AuditQuery& query);

  private:
    // The store opened, then locked for this call: what work gives, or why the store could not
    // be opened.
    template <typename Work>
    auto Opened(Work&& work) -> decltype(work()) {
        if (auto opened = Open(); !opened) {
            return opened.failure();
        }
        const std::lock_guard lock(mutex_);
        return work();
    }
    // The same, work's statements in one transaction.
    Result<void> OpenedTransaction(const std::function<Result<void>()>& work);
    // Within an opened call: work's statements in one transaction.
    Result<void> InTransaction(const std::function<Result<void>()>& work);
    // Within a transaction of the ledger's: its waits for another session's rows are bounded.
    Result<void> BoundLockWaits();
    // The rows select gives (its first two columns a process's id and start time) whose process
    // is gone: this station's rows left by programs that ended without settling them.
    Result<SqlRows> RowsOfGoneProcesses(std::string_view select,
                                        const std::vector<SqlValue>& params,
                                        const std::function<bool(const ProcessTag&)>& alive);
    Result<void> InsertIdentity(const std::string& jobId, const char* moment,
                                const IdentitySeen& identity);
    // The row's start, taken by the store at storedAt (its own now where none is given).
    Result<void> InsertJob(const JobRow& row, const std::optional<std::string>& storedAt);
    // The store's clock, within an opened call.
    Result<UtcMilliseconds> StoreNow();
    // A time of this computer's clock as the store's clock tells it: shifted by how far the two
    // are apart now.
    Result<std::string> OnStoreClock(const std::string& time);
    Result<void> CompleteJob(const JobRow& row);
    // One of the ledger's writes (LedgerWrites.h), as the engine runs it.
    Result<SqlRows> Write(const LedgerWrite& write, const std::vector<SqlValue>& params);
    // The pool of this name, the store opened and locked.
    Result<PoolSpec> PoolNamed(const std::string& name);
    Result<std::string> ServerHistoryHere();
    // Within Reserve's transaction: the pool stepped past what another server history may have
    // issued, where it last issued on one.
    Result<void> StepPastLostIssues(const PoolSpec& pool);
    // " (the store's pools: a, b)", for a refusal that names a pool that is not there.
    std::string PoolsThere();
    Result<Sighting> SeeIdentityHere(const std::string& serialHex, const std::string& mac,
                                     const LedgerTag& tag, const std::vector<PoolSpec>& pools);
    // The files of a recipe's version, in order, the store opened and locked.
    Result<std::vector<RecipeFile>> RecipeFiles(const std::string& name, std::int64_t version);
    // A new pool's share of what the store's jobs saw on boards.
    Result<void> TakeInSeenIdentities(const PoolSpec& pool);

    std::unique_ptr<SqlConnection> connection_;
    std::string shown_;
    StoreAccess access_;
    std::mutex mutex_;
    bool migrated_ = false;
    std::optional<int> schemaFound_;  // the version its first opening found (0: made then)
    SessionNote note_;
};

// NAME, or NAME@N for a version named.
std::string RecipeNameText(const RecipeName& name);

// The serial number as history's --serial finds it: its 8 bytes without the padding (0x00 or
// 0xFF) that fills them after a shorter number.
std::string SerialKey(const std::string& serialHex);

}  // namespace veldmark::store
