// The job rows: begun "running", completed at the job's end, imported whole from a record.
#include <string>

#include "platform/UtcTime.h"
#include "store/JobColumns.h"
#include "store/RecordStore.h"
#include "store/SqlWords.h"

namespace veldmark::store {

// The first identity noted for a job and moment stands: a second insert for the same pair does
// nothing and still succeeds. That lets InsertJob, NoteIdentityAtStart and CompleteJob write the
// start identity in turn without checking for one another.
Result<void> RecordStore::InsertIdentity(const std::string& jobId, const char* moment,
                                         const IdentitySeen& identity) {
    const auto inserted = connection_->Run(
        "INSERT INTO job_identities (job_id, moment, serial_hex, serial_text, serial_key, "
        "serial_valid, mac, mac_valid) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (job_id, moment) DO NOTHING",
        {jobId, std::string(moment), identity.serialHex, identity.serialText,
         Blob{SerialKey(identity.serialHex)}, std::int64_t{identity.serialValid}, identity.mac,
         std::int64_t{identity.macValid}});
    return inserted ? Result<void>{} : inserted.failure();
}

// Writes the job's row and, where it is known already, its identity at the start; the identity at
// the end and the files are left to CompleteJob. With no storedAt, a NULL is bound and COALESCE
// takes the store's own now.
Result<void> RecordStore::InsertJob(const JobRow& row, const std::optional<std::string>& storedAt) {
    std::vector<SqlValue> values = JobColumnValues(row);
    std::string placeholders;
    for (std::size_t i = 0; i < values.size(); ++i) {
        placeholders += i == 0 ? "?" : ", ?";
    }
    // Added after the loop because its placeholder stands inside COALESCE: 26 column values give
    // 26 plain marks, and this is the 27th value. It must stay last, as stored_at is last in the
    // names.
    values.push_back(storedAt ? SqlValue{*storedAt} : SqlValue{});
    const auto inserted = connection_->Run(
        InDialect("INSERT INTO jobs (" + JobColumnNames() + ", stored_at) VALUES (" + placeholders +
                      ", COALESCE(?, {store now}))",
                  connection_->dialect()),
        values);
    if (!inserted) {
        return inserted.failure();
    }
    if (row.identityAtStart) {
        return InsertIdentity(row.jobId, "start", *row.identityAtStart);
    }
    return {};
}

// Fills in what became known during the run; the row must exist already, since an UPDATE adds
// none. Columns fixed at the start, such as options and recipe, keep their values, and so does
// label, which NoteLabel sets. The question marks are matched by position, with job_id last.
Result<void> RecordStore::CompleteJob(const JobRow& row) {
    const auto updated = connection_->Run(
        "UPDATE jobs SET ended_at = ?, seconds = ?, result = ?, status = ?, messages = ?, "
        "bytes_written = ?, sectors_erased = ?, sectors_skipped = ?, verified = ?, "
        "first_difference = ?, identity_action = ?, identity_pool = ? WHERE job_id = ?",
        {row.endedAt, row.seconds, row.result, Blob{row.status}, OrNull(row.messages),
         static_cast<std::int64_t>(row.bytesWritten), std::int64_t{row.sectorsErased},
         std::int64_t{row.sectorsSkipped}, std::int64_t{row.verified}, OrNull(row.firstDifference),
         OrNull(row.identityAction), OrNull(row.identityPool), row.jobId});
    if (!updated) {
        return updated.failure();
    }
    // The identity captured at the start is known only once the job has read it.
    for (const auto& [moment, identity] :
         {std::pair{"start", &row.identityAtStart}, std::pair{"end", &row.identityAtEnd}}) {
        if (*identity) {
            if (auto done = InsertIdentity(row.jobId, moment, **identity); !done) {
                return done;
            }
        }
    }
    // Keeps the order of row.files. Unlike the identities, these inserts have no conflict clause;
    // EndOrImport returns before this point for a job that has already ended.
    std::int64_t position = 0;
    for (const StoredFile& file : row.files) {
        const auto inserted = connection_->Run(
            "INSERT INTO job_files (job_id, position, role, slot, path, address, size, sha256) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {row.jobId, position++, file.role, std::int64_t{file.slot}, Blob{file.path},
             file.address, static_cast<std::int64_t>(file.size), file.sha256});
        if (!inserted) {
            return inserted.failure();
        }
    }
    return {};
}

Result<void> RecordStore::NoteIdentityAtStart(const std::string& jobId,
                                              const IdentitySeen& identity) {
    return OpenedTransaction([&] { return InsertIdentity(jobId, "start", identity); });
}

// Shifts a time stamped by this computer's clock onto the store's, by the difference between the
// two clocks now. If the store reads 10:00:05 when this computer reads 10:00:00, a start at
// 09:30:00 becomes 09:30:05. The difference does not hold for a time stamped by another computer.
Result<std::string> RecordStore::OnStoreClock(const std::string& time) {
    const auto store = StoreNow();
    if (!store) {
        return store.failure();
    }
    const auto here = ParseUtcTime(time);
    if (!here) {
        return time;  // a time that is not one of ours stands as it is
    }
    const auto now =
        std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
    return platform::UtcText(*here + (*store - now), platform::kStoreTime);
}

Result<void> RecordStore::BeginJob(const JobRow& row) {
    // Begun as its job starts: the store's now is when it started.
    return OpenedTransaction([&] { return InsertJob(row, std::nullopt); });
}

Result<void> RecordStore::EndJob(const JobRow& row) {
    return OpenedTransaction([&] { return CompleteJob(row); });
}

// Gives true when the record was added and false when its job id was there already; that row is
// then left as it is.
Result<bool> RecordStore::Import(const JobRow& row) {
    bool added = false;
    const auto done = OpenedTransaction([&]() -> Result<void> {
        const auto there = connection_->Run("SELECT 1 FROM jobs WHERE job_id = ?", {row.jobId});
        if (!there) {
            return there.failure();
        }
        if (!there->empty()) {
            return {};
        }
        added = true;
        // A record brought from elsewhere, maybe days old: its station's clock is all there is.
        if (auto inserted = InsertJob(row, row.storedAt.empty() ? row.startedAt : row.storedAt);
            !inserted) {
            return inserted;
        }
        // InsertJob has written the columns already; this adds the identity at the end and the
        // files.
        return CompleteJob(row);
    });
    if (!done) {
        return done.failure();
    }
    return added;
}

// Touches the label alone, and CompleteJob does not write it, so a label may be noted before or
// after the job's end.
Result<void> RecordStore::NoteLabel(const std::string& jobId, const std::string& label) {
    return OpenedTransaction([&]() -> Result<void> {
        const auto updated =
            connection_->Run("UPDATE jobs SET label = ? WHERE job_id = ?", {label, jobId});
        if (!updated) {
            return updated.failure();
        }
        return {};
    });
}

// Ends a job by what the store holds of it: with no row, it is inserted and completed; a running
// row is completed; a row with another result is left alone, so one marked "abandoned" stays so.
Result<void> RecordStore::EndOrImport(const JobRow& row) {
    return OpenedTransaction([&]() -> Result<void> {
        const auto there =
            connection_->Run("SELECT result FROM jobs WHERE job_id = ?", {row.jobId});
        if (!there) {
            return there.failure();
        }
        if (there->empty()) {
            // Begun late (the store was away, or a promoted standby never had its start), by
            // this computer, which stamped its start: that time as the store's clock tells it.
            const auto storedAt = OnStoreClock(row.startedAt);
            if (!storedAt) {
                return storedAt.failure();
            }
            if (auto inserted = InsertJob(row, *storedAt); !inserted) {
                return inserted;
            }
        } else if (AsText(there->front()[0]) != JobResultText(JobResult::Running)) {
            return {};
        }
        return CompleteJob(row);
    });
}

}  // namespace veldmark::store
