/*
 * Connects the store, checks or updates its schema, and settles what ended programs left in it.
 * Work goes through Opened, which calls Open and then takes mutex_ for the work itself; Open locks
 * the same mutex, so code already inside Opened must call neither. The two sweeps share
 * RowsOfGoneProcesses, which drops the rows whose process the caller reports alive; the
 * reservations left over are voided, and the jobs completed or marked abandoned.
 */
#include "store/RecordStore.h"

#include "platform/TextUtil.h"
#include "store/LedgerWrites.h"
#include "store/PoolRows.h"
#include "store/SqlWords.h"
#include "store/Transaction.h"

// The store's opening, its transactions and the sweep of what gone programs left. The job rows
// are in JobTable.cpp, the history's queries in HistoryQueries.cpp, the pools and their ledger
// in IdentityLedger.cpp, the schema in Schema.cpp.

namespace veldmark::store {

// Strips bytes from the end only, 0x00 and 0xFF in any mix: 31003200ffff0000 becomes the three
// bytes 31 00 32, its inner zero kept. A number that is all padding gives an empty key, as does
// hex that cannot be read.
std::string SerialKey(const std::string& serialHex) {
    std::string bytes = platform::BytesOfHex(serialHex).value_or("");
    while (!bytes.empty() && (bytes.back() == '\0' || bytes.back() == '\xff')) {
        bytes.pop_back();
    }
    return bytes;
}

RecordStore::RecordStore(std::unique_ptr<SqlConnection> connection, std::string shown,
                         StoreAccess access)
    : connection_(std::move(connection)), shown_(std::move(shown)), access_(access) {}

Result<void> RecordStore::Open() {
    const std::lock_guard lock(mutex_);
    if (const auto connected = connection_->Connect(); !connected) {
        // The store reached after a failed connection may not be as it was, so its schema is
        // looked at again.
        migrated_ = false;
        return connected;
    }
    if (!migrated_) {
        if (reader()) {
            if (auto checked = CheckSchemaForReading(*connection_); !checked) {
                return checked;
            }
        } else {
            const auto found = BringSchemaUpToDate(*connection_);
            if (!found) {
                return found.failure();
            }
            // Keeps the first finding: a store found at version 9 and brought up to date still
            // says 9 after a reconnect finds it current.
            if (!schemaFound_) {
                schemaFound_ = *found;
            }
        }
        migrated_ = true;
    }
    return {};
}

Result<void> RecordStore::InTransaction(const std::function<Result<void>()>& work) {
    // The store:: is needed: a plain InTransaction here would name this member, not the free
    // function.
    return store::InTransaction(*connection_, work);
}

Result<void> RecordStore::OpenedTransaction(const std::function<Result<void>()>& work) {
    return Opened([&] { return InTransaction(work); });
}

Result<SqlRows> RecordStore::RowsOfGoneProcesses(
    std::string_view select, const std::vector<SqlValue>& params,
    const std::function<bool(const ProcessTag&)>& alive) {
    auto rows = connection_->Run(select, params);
    if (!rows) {
        return rows;
    }
    // A process is told by its id and start time together, since systems reuse ids. alive runs
    // with mutex_ held, so it must not call back into this store.
    std::erase_if(*rows, [&alive](const SqlRow& row) {
        return alive({AsInt(row[0]), AsText(row[1])});
    });
    return rows;
}

Result<int> RecordStore::VoidGoneReservations(const std::string& station, const std::string& host,
                                              const std::function<bool(const ProcessTag&)>& alive) {
    return Opened([&]() -> Result<int> {
        const auto gone = RowsOfGoneProcesses(
            InDialect("SELECT process_id, process_start, serial_hex FROM identities WHERE station "
                      "= ? AND host = ? AND state = ?{own rows}",
                      connection_->dialect()),
            {Blob{station}, Blob{host}, StateValue(LedgerState::Reserved)}, alive);
        if (!gone) {
            return gone.failure();
        }
        for (const SqlRow& row : *gone) {
            const auto updated = Write(ledger::kVoidGone, {NowUtc(), AsText(row[2])});
            if (!updated) {
                return updated.failure();
            }
        }
        return static_cast<int>(gone->size());
    });
}

Result<RecordStore::Sweep> RecordStore::SweepGoneRows(
    const std::string& station, const std::string& host,
    const std::function<bool(const ProcessTag&)>& alive, const Finished& finished) {
    return Opened([&]() -> Result<Sweep> {
        const auto gone = RowsOfGoneProcesses(
            InDialect("SELECT process_id, process_start, job_id FROM jobs WHERE station = ? AND "
                      "host = ? AND result = ?{own rows}",
                      connection_->dialect()),
            {Blob{station}, Blob{host}, std::string(JobResultText(JobResult::Running))}, alive);
        if (!gone) {
            return gone.failure();
        }
        Sweep sweep;
        for (const SqlRow& row : *gone) {
            const std::string jobId = AsText(row[2]);
            // finished is empty by default, and calling an empty std::function throws, so it is
            // tested first.
            if (auto record = finished ? finished(jobId) : std::nullopt) {
                // The swept row's own id replaces whatever the record carried, so that CompleteJob
                // works on this row.
                record->jobId = jobId;
                if (auto done = InTransaction([&] { return CompleteJob(*record); }); !done) {
                    return done.failure();
                }
                ++sweep.completed;
                continue;
            }
            // The second test of result leaves alone a row that was completed after the select
            // above read it.
            const auto updated = connection_->Run(
                "UPDATE jobs SET result = ?, ended_at = ? WHERE job_id = ? AND result = ?",
                {std::string(JobResultText(JobResult::Abandoned)), NowUtc(), jobId,
                 std::string(JobResultText(JobResult::Running))});
            if (!updated) {
                return updated.failure();
            }
            ++sweep.abandoned;
        }
        return sweep;
    });
}

}  // namespace veldmark::store
