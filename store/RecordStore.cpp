#include "store/RecordStore.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>

#include "platform/TextUtil.h"

namespace veldmark::store {

namespace {

// The column types that differ between the engines.
std::string Typed(std::string sql, Dialect dialect) {
    const bool postgres = dialect == Dialect::Postgres;
    const std::pair<const char*, const char*> words[] = {
        {"{blob}", postgres ? "BYTEA" : "BLOB"},
        {"{int}", postgres ? "BIGINT" : "INTEGER"},
        {"{real}", postgres ? "DOUBLE PRECISION" : "REAL"},
    };
    for (const auto& [word, type] : words) {
        for (auto at = sql.find(word); at != std::string::npos; at = sql.find(word, at)) {
            sql.replace(at, std::string_view(word).size(), type);
        }
    }
    return sql;
}

// Each version's statements, run in order from the store's version to kSchemaVersion; a step
// whose statements differ between the engines has a list for each (SQLite's, PostgreSQL's).
struct SchemaStep {
    std::vector<const char*> both;
    std::vector<const char*> sqliteOnly = {};
    std::vector<const char*> postgresOnly = {};
};

const std::vector<SchemaStep>& SchemaSteps() {
    static const std::vector<SchemaStep> steps = {
        // 1: jobs, the identities they saw, the files they read.
        {{
            "CREATE TABLE jobs ("
            " job_id TEXT PRIMARY KEY,"
            " station {blob} NOT NULL,"
            " host {blob} NOT NULL,"
            " program TEXT NOT NULL,"
            " version TEXT NOT NULL,"
            " process_id {int} NOT NULL,"
            " process_start TEXT NOT NULL,"
            " board {int} NOT NULL,"
            " kind TEXT NOT NULL,"
            " options TEXT NOT NULL,"
            " started_at TEXT NOT NULL,"
            " ended_at TEXT,"
            " seconds {real},"
            " result TEXT NOT NULL,"
            " status {blob},"
            " messages TEXT,"
            " bytes_written {int},"
            " sectors_erased {int},"
            " sectors_skipped {int},"
            " verified {int},"
            " first_difference TEXT)",
            "CREATE INDEX jobs_by_time ON jobs (started_at)",
            "CREATE INDEX jobs_by_station ON jobs (station, result)",
            "CREATE INDEX jobs_by_result ON jobs (result, started_at)",
            "CREATE TABLE job_identities ("
            " job_id TEXT NOT NULL REFERENCES jobs (job_id),"
            " moment TEXT NOT NULL,"
            " serial_hex TEXT NOT NULL,"
            " serial_text TEXT NOT NULL,"
            " serial_key {blob} NOT NULL,"
            " serial_valid {int} NOT NULL,"
            " mac TEXT NOT NULL,"
            " mac_valid {int} NOT NULL,"
            " PRIMARY KEY (job_id, moment))",
            "CREATE INDEX identities_by_serial_key ON job_identities (serial_key)",
            "CREATE INDEX identities_by_serial_hex ON job_identities (serial_hex)",
            "CREATE INDEX identities_by_serial_text ON job_identities (serial_text)",
            "CREATE INDEX identities_by_mac ON job_identities (mac)",
            "CREATE TABLE job_files ("
            " job_id TEXT NOT NULL REFERENCES jobs (job_id),"
            " position {int} NOT NULL,"
            " role TEXT NOT NULL,"
            " slot {int} NOT NULL,"
            " path {blob} NOT NULL,"
            " address TEXT NOT NULL,"
            " size {int} NOT NULL,"
            " sha256 TEXT NOT NULL,"
            " PRIMARY KEY (job_id, position))",
        }},
        // 2: identity pools and their ledger. One serial number, one MAC: never twice.
        {{
            "ALTER TABLE jobs ADD COLUMN identity_action TEXT",
            "CREATE TABLE pools ("
            " name TEXT PRIMARY KEY,"
            " serial_format TEXT NOT NULL,"
            " first_number {int} NOT NULL,"
            " last_number {int} NOT NULL,"
            " mac_first {int} NOT NULL,"
            " mac_last {int} NOT NULL,"
            " size {int} NOT NULL,"
            " next_index {int} NOT NULL,"
            " created_at TEXT NOT NULL)",
            "CREATE TABLE identities ("
            " serial_hex TEXT NOT NULL UNIQUE,"
            " mac TEXT NOT NULL UNIQUE,"
            " pool TEXT REFERENCES pools (name),"
            " pool_index {int},"
            " state TEXT NOT NULL,"
            " job_id TEXT,"
            " station {blob},"
            " host {blob},"
            " process_id {int},"
            " process_start TEXT,"
            " board {int},"
            " changed_at TEXT NOT NULL,"
            " reason {blob})",
            "CREATE INDEX identities_by_pool ON identities (pool, state, pool_index)",
            "CREATE INDEX identities_by_station ON identities (station, state)",
        }},
        // 3: the ledger holds identities found on boards, half of one where another entry holds
        // the other half; a job's row names the pool its identity came from.
        {
            {"ALTER TABLE jobs ADD COLUMN identity_pool TEXT"},
            // SQLite changes a column's constraints only by making the table again.
            {
                "CREATE TABLE identities_3 ("
                " serial_hex TEXT UNIQUE,"
                " mac TEXT UNIQUE,"
                " pool TEXT REFERENCES pools (name),"
                " pool_index {int},"
                " state TEXT NOT NULL,"
                " job_id TEXT,"
                " station {blob},"
                " host {blob},"
                " process_id {int},"
                " process_start TEXT,"
                " board {int},"
                " changed_at TEXT NOT NULL,"
                " reason {blob},"
                " CHECK (serial_hex IS NOT NULL OR mac IS NOT NULL))",
                "INSERT INTO identities_3 SELECT serial_hex, mac, pool, pool_index, state, job_id, "
                "station, host, process_id, process_start, board, changed_at, reason FROM "
                "identities",
                "DROP TABLE identities",
                "ALTER TABLE identities_3 RENAME TO identities",
                "CREATE INDEX identities_by_pool ON identities (pool, state, pool_index)",
                "CREATE INDEX identities_by_station ON identities (station, state)",
            },
            {
                "ALTER TABLE identities ALTER COLUMN serial_hex DROP NOT NULL",
                "ALTER TABLE identities ALTER COLUMN mac DROP NOT NULL",
                "ALTER TABLE identities ADD CHECK (serial_hex IS NOT NULL OR mac IS NOT NULL)",
            },
        },
    };
    return steps;
}

// RowOf reads a row's values in this order.
constexpr const char* kJobColumns =
    "job_id, station, host, program, version, process_id, process_start, board, kind, options, "
    "started_at, ended_at, seconds, result, status, messages, bytes_written, sectors_erased, "
    "sectors_skipped, verified, first_difference, identity_action, identity_pool";

std::string Begin(Dialect dialect) {
    // SQLite: the write lock at once, so two writers never deadlock upgrading a read.
    return dialect == Dialect::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN";
}

bool IsHex(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

bool IsPrintable(const std::string& text) {
    return std::all_of(text.begin(), text.end(), platform::IsPrintableAscii);
}

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The WHERE of a history query, with its values.
std::string Filter(const HistoryQuery& query, std::vector<SqlValue>& params) {
    std::string where = " WHERE 1 = 1";
    if (query.serial) {
        // Its bytes; its hex digits; or its text, '.' for a byte that is not printable.
        const std::string& serial = *query.serial;
        where += " AND job_id IN (SELECT job_id FROM job_identities WHERE serial_key = ?";
        params.emplace_back(Blob{serial});
        if (IsHex(serial)) {
            where += " OR serial_hex = ?";
            params.emplace_back(Lower(serial));
        }
        if (IsPrintable(serial)) {
            where += " OR serial_text = ?";
            params.emplace_back(serial);
        }
        where += ")";
    }
    if (query.mac) {
        where += " AND job_id IN (SELECT job_id FROM job_identities WHERE mac = ?)";
        const auto mac = ParseMac(*query.mac);
        params.emplace_back(mac ? MacText(*mac) : *query.mac);
    }
    if (query.board) {
        where += " AND board = ?";
        params.emplace_back(std::int64_t{*query.board});
    }
    if (query.station) {
        where += " AND station = ?";
        params.emplace_back(Blob{*query.station});
    }
    if (query.since) {
        where += " AND started_at >= ?";
        params.emplace_back(*query.since);
    }
    if (query.until) {
        where += " AND started_at < ?";
        params.emplace_back(*query.until);
    }
    if (query.result) {
        where += " AND result = ?";
        params.emplace_back(*query.result);
    }
    return where;
}

SqlValue OrNull(const std::string& text) {
    return text.empty() ? SqlValue{} : SqlValue{text};
}

JobRow RowOf(const SqlRow& values) {
    JobRow row;
    row.jobId = AsText(values[0]);
    row.station = AsText(values[1]);
    row.host = AsText(values[2]);
    row.program = AsText(values[3]);
    row.version = AsText(values[4]);
    row.process = {AsInt(values[5]), AsText(values[6])};
    row.board = static_cast<std::int32_t>(AsInt(values[7]));
    row.kind = AsText(values[8]);
    row.options = AsText(values[9]);
    row.startedAt = AsText(values[10]);
    row.endedAt = AsText(values[11]);
    row.seconds = AsDouble(values[12]);
    row.result = AsText(values[13]);
    row.status = AsText(values[14]);
    row.messages = AsText(values[15]);
    row.bytesWritten = static_cast<std::uint64_t>(AsInt(values[16]));
    row.sectorsErased = static_cast<std::uint32_t>(AsInt(values[17]));
    row.sectorsSkipped = static_cast<std::uint32_t>(AsInt(values[18]));
    row.verified = AsInt(values[19]) != 0;
    row.firstDifference = AsText(values[20]);
    row.identityAction = AsText(values[21]);
    row.identityPool = AsText(values[22]);
    return row;
}

}  // namespace

std::string SerialKey(const std::string& serialHex) {
    std::string bytes = platform::BytesOfHex(serialHex).value_or("");
    while (!bytes.empty() && (bytes.back() == '\0' || bytes.back() == '\xff')) {
        bytes.pop_back();
    }
    return bytes;
}

std::string NowUtc() {
    using namespace std::chrono;
    const auto now = time_point_cast<milliseconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    char text[40];
    std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

Result<std::string> StoreTime(std::string_view text) {
    // Reads "DD" digits at the cursor into value, and the separator after them.
    std::size_t at = 0;
    const auto number = [&](std::size_t digits, int& value) {
        if (at + digits > text.size()) {
            return false;
        }
        value = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            const char c = text[at + i];
            if (c < '0' || c > '9') {
                return false;
            }
            value = value * 10 + (c - '0');
        }
        at += digits;
        return true;
    };
    const auto next = [&](std::string_view allowed) {
        if (at < text.size() && allowed.find(text[at]) != std::string_view::npos) {
            ++at;
            return true;
        }
        return false;
    };
    int year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0, milliseconds = 0;
    bool read = number(4, year) && next("-") && number(2, month) && next("-") && number(2, day);
    if (read && next("T ")) {
        read = number(2, hours) && next(":") && number(2, minutes);
        if (read && next(":")) {
            read = number(2, seconds);
            if (read && next(".")) {
                read = number(3, milliseconds);
            }
        }
    }
    if (read) {
        next("Z");
    }
    const std::chrono::year_month_day date{std::chrono::year{year},
                                           std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    if (!read || at != text.size() || !date.ok() || hours > 23 || minutes > 59 || seconds > 60) {
        std::string why(1, '\'');
        why.append(text);
        why += "' is not a UTC time such as 2026-12-16, 2026-12-16T08:00 or 2026-12-16T08:00:00Z";
        return Failure{why};
    }
    char normal[64];
    std::snprintf(normal, sizeof normal, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", year, month, day,
                  hours, minutes, seconds, milliseconds);
    return std::string(normal);
}

Result<std::string> StoreTimeUntil(std::string_view text) {
    auto time = StoreTime(text);
    if (!time || text.size() != 10) {
        return time;
    }
    // A date alone: the whole of that day.
    int year = 0;
    unsigned month = 0, day = 0;
    std::sscanf(time->c_str(), "%4d-%2u-%2u", &year, &month, &day);
    const std::chrono::year_month_day next{
        std::chrono::sys_days{std::chrono::year{year} / std::chrono::month{month} /
                              std::chrono::day{day}} +
        std::chrono::days{1}};
    char normal[64];
    std::snprintf(normal, sizeof normal, "%04d-%02u-%02uT00:00:00.000Z",
                  static_cast<int>(next.year()), static_cast<unsigned>(next.month()),
                  static_cast<unsigned>(next.day()));
    return std::string(normal);
}

RecordStore::RecordStore(std::unique_ptr<SqlConnection> connection, std::string shown,
                         StoreAccess access)
    : connection_(std::move(connection)), shown_(std::move(shown)), access_(access) {}

Result<void> RecordStore::InTransaction(const std::function<Result<void>()>& work) {
    if (const auto begun = connection_->Run(Begin(connection_->dialect())); !begun) {
        return Failure{begun.reason()};
    }
    auto done = work();
    if (done) {
        if (const auto committed = connection_->Run("COMMIT"); committed) {
            return {};
        } else {
            done = Failure{committed.reason()};
        }
    }
    (void)connection_->Run("ROLLBACK");
    return done;
}

Result<void> RecordStore::Migrate() {
    // Up to date already (every start but the first): nothing written, nothing locked.
    if (const auto version = connection_->Run("SELECT version FROM veldmark_schema");
        version && !version->empty() && AsInt(version->front()[0]) == kSchemaVersion) {
        return {};
    }
    return InTransaction([this]() -> Result<void> {
        if (connection_->dialect() == Dialect::Postgres) {
            // Stations that start at once bring the schema up one after the other ("VRLM").
            if (const auto locked = connection_->Run("SELECT pg_advisory_xact_lock(1447185485)");
                !locked) {
                return Failure{locked.reason()};
            }
        }
        if (const auto made = connection_->Run(
                "CREATE TABLE IF NOT EXISTS veldmark_schema (version INTEGER NOT NULL)");
            !made) {
            return Failure{made.reason()};
        }
        const auto rows = connection_->Run("SELECT version FROM veldmark_schema");
        if (!rows) {
            return Failure{rows.reason()};
        }
        const int version = rows->empty() ? 0 : static_cast<int>(AsInt(rows->front()[0]));
        if (version > kSchemaVersion) {
            return Failure{"its schema is version " + std::to_string(version) +
                           ", newer than this program's " + std::to_string(kSchemaVersion) +
                           ": a newer Veldmark wrote it"};
        }
        const bool postgres = connection_->dialect() == Dialect::Postgres;
        for (int step = version; step < kSchemaVersion; ++step) {
            const SchemaStep& statements = SchemaSteps()[static_cast<std::size_t>(step)];
            std::vector<const char*> all = statements.both;
            const auto& own = postgres ? statements.postgresOnly : statements.sqliteOnly;
            all.insert(all.end(), own.begin(), own.end());
            for (const char* statement : all) {
                if (const auto done = connection_->Run(Typed(statement, connection_->dialect()));
                    !done) {
                    return Failure{"schema version " + std::to_string(step + 1) + ": " +
                                   done.reason()};
                }
            }
        }
        const auto stamped =
            version == 0 ? connection_->Run("INSERT INTO veldmark_schema (version) VALUES (?)",
                                            {std::int64_t{kSchemaVersion}})
                         : connection_->Run("UPDATE veldmark_schema SET version = ?",
                                            {std::int64_t{kSchemaVersion}});
        if (!stamped) {
            return Failure{stamped.reason()};
        }
        return {};
    });
}

Result<void> RecordStore::CheckSchemaForReading() {
    const auto version = connection_->Run("SELECT version FROM veldmark_schema");
    if (!version || version->empty()) {
        return Failure{"no Veldmark record store is there"};
    }
    const int found = static_cast<int>(AsInt(version->front()[0]));
    if (found > kSchemaVersion) {
        return Failure{"its schema is version " + std::to_string(found) +
                       ", newer than this "
                       "program's " +
                       std::to_string(kSchemaVersion) + ": a newer Veldmark wrote it"};
    }
    if (found < kSchemaVersion) {
        return Failure{"its schema is version " + std::to_string(found) +
                       ", older than this "
                       "program's " +
                       std::to_string(kSchemaVersion) +
                       ": a program that may "
                       "write it (a job, or pool add) must open it once to bring it up to date"};
    }
    return {};
}

Result<void> RecordStore::Open() {
    const std::lock_guard lock(mutex_);
    if (const auto connected = connection_->Connect(); !connected) {
        migrated_ = false;
        return connected;
    }
    if (!migrated_) {
        if (auto migrated = reader() ? CheckSchemaForReading() : Migrate(); !migrated) {
            return migrated;
        }
        migrated_ = true;
    }
    return {};
}

Result<void> RecordStore::InsertIdentity(const std::string& jobId, const char* moment,
                                         const IdentitySeen& identity) {
    const auto inserted = connection_->Run(
        "INSERT INTO job_identities (job_id, moment, serial_hex, serial_text, serial_key, "
        "serial_valid, mac, mac_valid) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (job_id, moment) DO NOTHING",
        {jobId, std::string(moment), identity.serialHex, identity.serialText,
         Blob{SerialKey(identity.serialHex)}, std::int64_t{identity.serialValid}, identity.mac,
         std::int64_t{identity.macValid}});
    return inserted ? Result<void>{} : Failure{inserted.reason()};
}

Result<void> RecordStore::InsertJob(const JobRow& row) {
    const auto inserted = connection_->Run(
        std::string("INSERT INTO jobs (") + kJobColumns +
            ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {row.jobId,
         Blob{row.station},
         Blob{row.host},
         row.program,
         row.version,
         row.process.id,
         row.process.start,
         std::int64_t{row.board},
         row.kind,
         row.options.empty() ? std::string("{}") : row.options,
         row.startedAt,
         OrNull(row.endedAt),
         row.endedAt.empty() ? SqlValue{} : SqlValue{row.seconds},
         row.result,
         Blob{row.status},
         OrNull(row.messages),
         static_cast<std::int64_t>(row.bytesWritten),
         std::int64_t{row.sectorsErased},
         std::int64_t{row.sectorsSkipped},
         std::int64_t{row.verified},
         OrNull(row.firstDifference),
         OrNull(row.identityAction),
         OrNull(row.identityPool)});
    if (!inserted) {
        return Failure{inserted.reason()};
    }
    if (row.identityAtStart) {
        if (auto done = InsertIdentity(row.jobId, "start", *row.identityAtStart); !done) {
            return done;
        }
    }
    return {};
}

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
        return Failure{updated.reason()};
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
    std::int64_t position = 0;
    for (const StoredFile& file : row.files) {
        const auto inserted = connection_->Run(
            "INSERT INTO job_files (job_id, position, role, slot, path, address, size, sha256) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {row.jobId, position++, file.role, std::int64_t{file.slot}, Blob{file.path},
             file.address, static_cast<std::int64_t>(file.size), file.sha256});
        if (!inserted) {
            return Failure{inserted.reason()};
        }
    }
    return {};
}

Result<void> RecordStore::NoteIdentityAtStart(const std::string& jobId,
                                              const IdentitySeen& identity) {
    if (auto opened = Open(); !opened) {
        return opened;
    }
    const std::lock_guard lock(mutex_);
    return InTransaction([&] { return InsertIdentity(jobId, "start", identity); });
}

Result<void> RecordStore::BeginJob(const JobRow& row) {
    if (auto opened = Open(); !opened) {
        return opened;
    }
    const std::lock_guard lock(mutex_);
    return InTransaction([&] { return InsertJob(row); });
}

Result<void> RecordStore::EndJob(const JobRow& row) {
    if (auto opened = Open(); !opened) {
        return opened;
    }
    const std::lock_guard lock(mutex_);
    return InTransaction([&] { return CompleteJob(row); });
}

Result<bool> RecordStore::Import(const JobRow& row) {
    if (auto opened = Open(); !opened) {
        return Failure{opened.reason()};
    }
    const std::lock_guard lock(mutex_);
    bool added = false;
    const auto done = InTransaction([&]() -> Result<void> {
        const auto there = connection_->Run("SELECT 1 FROM jobs WHERE job_id = ?", {row.jobId});
        if (!there) {
            return Failure{there.reason()};
        }
        if (!there->empty()) {
            return {};
        }
        added = true;
        if (auto inserted = InsertJob(row); !inserted) {
            return inserted;
        }
        return CompleteJob(row);
    });
    if (!done) {
        return Failure{done.reason()};
    }
    return added;
}

Result<std::vector<JobRow>> RecordStore::Find(const HistoryQuery& query, bool withFiles) {
    if (auto opened = Open(); !opened) {
        return Failure{opened.reason()};
    }
    const std::lock_guard lock(mutex_);
    std::vector<SqlValue> params;
    std::string sql = std::string("SELECT ") + kJobColumns + " FROM jobs" + Filter(query, params) +
                      " ORDER BY started_at DESC, job_id";
    if (query.limit > 0) {
        sql += " LIMIT ?";
        params.emplace_back(query.limit);
    }
    const auto rows = connection_->Run(sql, params);
    if (!rows) {
        return Failure{rows.reason()};
    }
    std::vector<JobRow> jobs;
    jobs.reserve(rows->size());
    for (const SqlRow& values : *rows) {
        JobRow job = RowOf(values);
        const auto identities = connection_->Run(
            "SELECT moment, serial_hex, serial_text, serial_valid, mac, mac_valid FROM "
            "job_identities WHERE job_id = ?",
            {job.jobId});
        if (!identities) {
            return Failure{identities.reason()};
        }
        for (const SqlRow& seen : *identities) {
            IdentitySeen identity{AsText(seen[1]), AsText(seen[2]), AsInt(seen[3]) != 0,
                                  AsText(seen[4]), AsInt(seen[5]) != 0};
            (AsText(seen[0]) == "start" ? job.identityAtStart : job.identityAtEnd) = identity;
        }
        if (withFiles) {
            const auto files = connection_->Run(
                "SELECT role, slot, path, address, size, sha256 FROM job_files WHERE job_id = ? "
                "ORDER BY position",
                {job.jobId});
            if (!files) {
                return Failure{files.reason()};
            }
            for (const SqlRow& file : *files) {
                job.files.push_back({AsText(file[0]), static_cast<int>(AsInt(file[1])),
                                     AsText(file[2]), AsText(file[3]),
                                     static_cast<std::uint64_t>(AsInt(file[4])), AsText(file[5])});
            }
        }
        jobs.push_back(std::move(job));
    }
    return jobs;
}

Result<HistorySummary> RecordStore::Summarize(const HistoryQuery& query) {
    if (auto opened = Open(); !opened) {
        return Failure{opened.reason()};
    }
    const std::lock_guard lock(mutex_);
    HistorySummary summary;
    const std::pair<const char*, std::vector<HistoryCount>*> groups[] = {
        {"result", &summary.byResult}, {"station", &summary.byStation}};
    for (const auto& [column, counts] : groups) {
        std::vector<SqlValue> params;
        const std::string where = Filter(query, params);
        const auto rows =
            connection_->Run(std::string("SELECT ") + column + ", COUNT(*) FROM jobs" + where +
                                 " GROUP BY " + column + " ORDER BY " + column,
                             params);
        if (!rows) {
            return Failure{rows.reason()};
        }
        for (const SqlRow& row : *rows) {
            counts->push_back({AsText(row[0]), AsInt(row[1])});
        }
    }
    for (const HistoryCount& count : summary.byResult) {
        summary.jobs += count.jobs;
    }
    return summary;
}

Result<RecordStore::Sweep> RecordStore::SweepGoneRows(
    const std::string& station, const std::string& host,
    const std::function<bool(const ProcessTag&)>& alive, const Finished& finished) {
    if (auto opened = Open(); !opened) {
        return Failure{opened.reason()};
    }
    const std::lock_guard lock(mutex_);
    const auto running = connection_->Run(
        "SELECT job_id, process_id, process_start FROM jobs WHERE station = ? AND host = ? AND "
        "result = 'running'",
        {Blob{station}, Blob{host}});
    if (!running) {
        return Failure{running.reason()};
    }
    Sweep sweep;
    for (const SqlRow& row : *running) {
        if (alive({AsInt(row[1]), AsText(row[2])})) {
            continue;
        }
        const std::string jobId = AsText(row[0]);
        if (auto record = finished ? finished(jobId) : std::nullopt) {
            record->jobId = jobId;
            if (auto done = InTransaction([&] { return CompleteJob(*record); }); !done) {
                return Failure{done.reason()};
            }
            ++sweep.completed;
            continue;
        }
        const auto updated = connection_->Run(
            "UPDATE jobs SET result = 'abandoned', ended_at = ? WHERE job_id = ? AND "
            "result = 'running'",
            {NowUtc(), jobId});
        if (!updated) {
            return Failure{updated.reason()};
        }
        ++sweep.abandoned;
    }
    return sweep;
}

}  // namespace veldmark::store
