// The identity ledger: identities reserved, settled, seen on boards and retired.
#include <set>

#include "platform/TextUtil.h"
#include "store/LedgerWrites.h"
#include "store/PoolRows.h"
#include "store/RecordStore.h"

namespace veldmark::store {

namespace {

// The order is part of the contract: job_id, station, host, process_id, process_start, board. Both
// writes in Reserve and the insert in SeeIdentityHere splice these six values into their
// parameters, so their column lists must name the six in this same order. Station and host go in
// as blobs, and Retire compares station as a blob too.
std::vector<SqlValue> TagValues(const RecordStore::LedgerTag& tag) {
    return {tag.jobId,      Blob{tag.station}, Blob{tag.host},
            tag.process.id, tag.process.start, std::int64_t{tag.board}};
}

// EntryOf reads these columns by position, so a column added or moved here needs the same change
// there.
constexpr const char* kEntryColumns = "serial_hex, mac, pool, state, board, job_id, station";

// An entry may hold only half of an identity, because SeeIdentityHere can write a row with a NULL
// serial number or a NULL MAC. Its loop takes an empty text here as that missing half.
RecordStore::LedgerEntry EntryOf(const SqlRow& row) {
    return {AsText(row[0]),
            AsText(row[1]),
            AsText(row[2]),
            StoredLedgerState(AsText(row[3])),
            static_cast<std::int32_t>(AsInt(row[4])),
            AsText(row[5]),
            AsText(row[6])};
}

// The pool whose issued serial numbers hold this one, else the one whose MACs hold this MAC.
const PoolSpec* PoolHolding(const std::vector<PoolSpec>& pools, const std::string& serialHex,
                            const std::string& mac) {
    // Either half may give no value here. Its loop below then matches no pool, and the other half
    // alone decides.
    const auto serial = platform::BytesOfHex(serialHex);
    const auto number = ParseMac(mac);
    for (const PoolSpec& pool : pools) {
        // All pools are tried by serial number before any is tried by MAC. With the serial number
        // in one pool's range and the MAC in another's, the serial number's pool is the answer.
        if (serial && SerialInPool(pool, *serial)) {
            return &pool;
        }
    }
    for (const PoolSpec& pool : pools) {
        if (number && MacInPool(pool, *number)) {
            return &pool;
        }
    }
    return nullptr;
}

// How long a write of the ledger waits for a row another session holds (a pool's next place, an
// entry): a login's transaction left open would otherwise stall every station's boards.
constexpr const char* kLockWait = "10s";

// The failure of a wait past it, said as what it means.
Failure LockWaitSaid(const Failure& failure) {
    if (failure.reason.find("lock timeout") == std::string::npos) {
        return failure;
    }
    return Failure{failure.reason +
                   " (another session of the store has held the ledger's row for " + kLockWait +
                   ": a transaction left open; its board is not written)"};
}

}  // namespace

Result<void> RecordStore::BoundLockWaits() {
    if (connection_->dialect() != Dialect::Postgres) {
        return {};  // a SQLite transaction holds the whole file, and waits its busy timeout
    }
    const auto set = connection_->Run(std::string("SET LOCAL lock_timeout = '") + kLockWait + "'");
    return set ? Result<void>{} : set.failure();
}

Result<SqlRows> RecordStore::Write(const LedgerWrite& write, const std::vector<SqlValue>& params) {
    return connection_->Run(LedgerStatement(write, connection_->dialect()), params);
}

Result<Identity> RecordStore::Reserve(const std::string& pool, const LedgerTag& tag) {
    return Opened([&]() -> Result<Identity> {
        std::optional<Identity> reserved;
        const auto done = InTransaction([&]() -> Result<void> {
            if (auto bound = BoundLockWaits(); !bound) {
                return bound;
            }
            const auto found = PoolNamed(pool);
            if (!found) {
                return found.failure();
            }
            const PoolSpec spec = *found;
            if (auto stepped = StepPastLostIssues(spec); !stepped) {
                return stepped;
            }
            std::vector<SqlValue> tagged = TagValues(tag);
            tagged.emplace_back(NowUtc());
            // A released identity first: its write never began, so no board has it.
            std::vector<SqlValue> params = tagged;
            params.emplace_back(pool);
            const auto released = Write(ledger::kTakeReleased, params);
            if (!released) {
                return released.failure();
            }
            if (!released->empty()) {
                const auto identity = IdentityAt(spec, AsInt(released->front()[0]));
                if (!identity) {
                    return identity.failure();
                }
                reserved = *identity;
                return {};
            }
            for (;;) {
                const auto next = Write(ledger::kAdvancePool, {pool});
                if (!next) {
                    return next.failure();
                }
                if (next->empty()) {
                    return Failure{"pool " + pool + " is used up: its " +
                                   std::to_string(PoolSize(spec)) + " identities are issued"};
                }
                const std::int64_t index = AsInt(next->front()[0]) - 1;
                const auto identity = IdentityAt(spec, index);
                if (!identity) {
                    return identity.failure();
                }
                // Not taken where the ledger holds it already (retired from elsewhere, found on a
                // board): never issued again.
                params = {identity->serialHex(), identity->macText(), pool, index};
                params.insert(params.end(), tagged.begin(), tagged.end());
                const auto inserted = Write(ledger::kReserveNew, params);
                if (!inserted) {
                    return inserted.failure();
                }
                if (inserted->empty()) {
                    continue;
                }
                reserved = *identity;
                return {};
            }
        });
        if (!done) {
            return LockWaitSaid(done.failure());
        }
        return *reserved;
    });
}

Result<std::string> RecordStore::ServerHistory() {
    return Opened([&] { return ServerHistoryHere(); });
}

Result<std::string> RecordStore::ServerHistoryHere() {
    if (connection_->dialect() != Dialect::Postgres) {
        return std::string();
    }
    // The timeline of the WAL being written now: a promoted standby's is new at once, where
    // pg_control's waits for its first checkpoint.
    const auto rows = connection_->Run(
        "SELECT system_identifier::text || '/' || substr(pg_walfile_name(pg_current_wal_lsn()), "
        "1, 8) FROM pg_control_system()",
        {});
    if (!rows) {
        return rows.failure();
    }
    return rows->empty() ? std::string() : AsText(rows->front()[0]);
}

Result<void> RecordStore::StepPastLostIssues(const PoolSpec& pool) {
    const auto history = ServerHistoryHere();
    if (!history) {
        return history.failure();
    }
    if (history->empty()) {
        return {};
    }
    // Noted by the first reservation on this history alone; the others wait for it, then find
    // it noted.
    const auto noted = Write(ledger::kNoteHistory, {*history, pool.name});
    if (!noted) {
        return noted.failure();
    }
    if (noted->empty() || AsText(noted->front()[0]).empty()) {
        return {};  // the history it issued on, or its first
    }
    const std::string reason = "the server history changed from " + AsText(noted->front()[0]) +
                               " to " + *history +
                               ": the old server may have issued it and never passed it on";
    if (auto voided = Write(ledger::kVoidUnsettled, {NowUtc(), Blob{reason}, pool.name}); !voided) {
        return voided.failure();
    }
    for (std::int64_t stepped = 0; stepped < pool.failoverMargin; ++stepped) {
        const auto next = Write(ledger::kAdvancePool, {pool.name});
        if (!next) {
            return next.failure();
        }
        if (next->empty()) {
            break;  // used up
        }
        const std::int64_t index = AsInt(next->front()[0]) - 1;
        const auto identity = IdentityAt(pool, index);
        if (!identity) {
            return identity.failure();
        }
        const auto entered = Write(
            ledger::kEnterVoided,
            {identity->serialHex(), identity->macText(), pool.name, index, NowUtc(), Blob{reason}});
        if (!entered) {
            return entered.failure();
        }
    }
    return {};
}

Result<void> RecordStore::Settle(const Identity& identity, LedgerState state,
                                 const LedgerTag& tag) {
    return Opened([&]() -> Result<void> {
        const std::string text(LedgerStateText(state));
        const auto settled =
            Write(ledger::kSettle, {text, tag.jobId, Blob{tag.station}, Blob{tag.host},
                                    std::int64_t{tag.board}, NowUtc(), identity.serialHex()});
        return settled ? Result<void>{} : settled.failure();
    });
}

// The two halves are matched separately, so a serial number from one entry and a MAC from another
// give both entries. The list is empty when the ledger holds neither.
Result<std::vector<RecordStore::LedgerEntry>> RecordStore::LedgerFor(const std::string& serialHex,
                                                                     const std::string& mac) {
    return Opened([&]() -> Result<std::vector<RecordStore::LedgerEntry>> {
        const auto rows = connection_->Run(std::string("SELECT ") + kEntryColumns +
                                               " FROM identities WHERE serial_hex = ? OR mac = ?",
                                           {serialHex, mac});
        if (!rows) {
            return rows.failure();
        }
        std::vector<LedgerEntry> entries;
        for (const SqlRow& row : *rows) {
            entries.push_back(EntryOf(row));
        }
        return entries;
    });
}

Result<RecordStore::Sighting> RecordStore::SeeIdentity(const std::string& serialHex,
                                                       const std::string& mac,
                                                       const LedgerTag& tag) {
    return Opened([&]() -> Result<RecordStore::Sighting> {
        Sighting sighting;
        const auto done = InTransaction([&]() -> Result<void> {
            if (auto bound = BoundLockWaits(); !bound) {
                return bound;
            }
            const auto pools =
                connection_->Run(std::string("SELECT ") + kPoolColumns + " FROM pools");
            if (!pools) {
                return pools.failure();
            }
            std::vector<PoolSpec> specs;
            for (const SqlRow& row : *pools) {
                specs.push_back(PoolOf(row));
            }
            auto seen = SeeIdentityHere(serialHex, mac, tag, specs);
            if (!seen) {
                return seen.failure();
            }
            sighting = std::move(*seen);
            return {};
        });
        if (!done) {
            return LockWaitSaid(done.failure());
        }
        return sighting;
    });
}

Result<RecordStore::Sighting> RecordStore::SeeIdentityHere(const std::string& serialHex,
                                                           const std::string& mac,
                                                           const LedgerTag& tag,
                                                           const std::vector<PoolSpec>& pools) {
    const auto rows = connection_->Run(
        std::string("SELECT ") + kEntryColumns + " FROM identities WHERE serial_hex = ? OR mac = ?",
        {serialHex, mac});
    if (!rows) {
        return rows.failure();
    }
    Sighting sighting;
    bool serialHeld = false;
    bool macHeld = false;
    const auto commit = [&](const LedgerEntry& entry) {
        std::vector<SqlValue> params = TagValues(tag);
        params.insert(params.end(), {NowUtc(), entry.serialHex, entry.mac});
        return Write(ledger::kCommitSeen, params);
    };
    for (const SqlRow& row : *rows) {
        const LedgerEntry entry = EntryOf(row);
        serialHeld = serialHeld || entry.serialHex == serialHex;
        macHeld = macHeld || entry.mac == mac;
        const bool samePair = entry.serialHex == serialHex && entry.mac == mac;
        const bool thisBoard = entry.board == tag.board && entry.station == tag.station;
        if (samePair) {
            // Reserved or voided: its write reached this board after all. Released: its write
            // never began, yet a board carries it: it is this board's now.
            if (entry.state != LedgerState::Committed && entry.state != LedgerState::Retired) {
                if (const auto committed = commit(entry); !committed) {
                    return committed.failure();
                }
                sighting.reconciled = true;
            }
        } else if (entry.state == LedgerState::Released) {
            // Half of it is on this board: never issued again.
            const auto voided = Write(ledger::kVoidReleased, {NowUtc(), entry.serialHex});
            if (!voided) {
                return voided.failure();
            }
        } else if ((!entry.serialHex.empty() && !entry.mac.empty()) || !thisBoard) {
            // The ledger pairs this serial number or this MAC otherwise, or another board was
            // found carrying it.
            sighting.clashes.push_back(entry);
        }
    }
    // What the ledger does not hold yet, within a pool's ranges, is this board's: as a pair, or
    // the half that another entry does not hold.
    if (serialHeld && macHeld) {
        return sighting;
    }
    const PoolSpec* pool =
        PoolHolding(pools, serialHeld ? std::string() : serialHex, macHeld ? std::string() : mac);
    if (pool == nullptr) {
        return sighting;
    }
    std::vector<SqlValue> params = {serialHeld ? SqlValue{} : SqlValue{serialHex},
                                    macHeld ? SqlValue{} : SqlValue{mac}, pool->name};
    const auto tagged = TagValues(tag);
    params.insert(params.end(), tagged.begin(), tagged.end());
    params.insert(params.end(), {NowUtc(), Blob{std::string(kFoundReason)}});
    const auto inserted = Write(ledger::kEnterFound, params);
    if (!inserted) {
        return inserted.failure();
    }
    sighting.found = !inserted->empty();
    return sighting;
}

// Gives true when an entry was retired and false when none matched, which is not a failure. Both
// halves must match, so a row with a NULL half is never retired here. The row stays in the ledger,
// where Reserve's check for known identities still finds it.
Result<bool> RecordStore::Retire(const std::string& serialHex, const std::string& mac,
                                 const std::string& reason, const LedgerTag& tag) {
    return Opened([&]() -> Result<bool> {
        // Only the entry committed to this board of this station: an entry of another board that
        // shares half of the identity stays as it is.
        const auto updated = connection_->Run(
            "UPDATE identities SET state = ?, reason = ?, job_id = ?, changed_at = ? WHERE "
            "serial_hex = ? AND mac = ? AND state = ? AND board = ? AND station = ? "
            "RETURNING serial_hex",
            {StateValue(LedgerState::Retired), Blob{reason}, tag.jobId, NowUtc(), serialHex, mac,
             StateValue(LedgerState::Committed), std::int64_t{tag.board}, Blob{tag.station}});
        if (!updated) {
            return updated.failure();
        }
        return !updated->empty();
    });
}

}  // namespace veldmark::store
