#include "store/Schema.h"

#include <iterator>
#include <string>

#include "store/AuditTrail.h"
#include "store/LedgerBounds.h"
#include "store/LedgerWrites.h"
#include "store/OwnersFunctions.h"
#include "store/PoolRows.h"
#include "store/SqlWords.h"
#include "store/StationNames.h"
#include "store/StoreRoles.h"
#include "store/Transaction.h"

namespace veldmark::store {

namespace {

// What a schema step runs its statements through: the connection, each statement's words written
// for the engine (SqlWords.h). A step that must fill in existing rows reads and writes them here
// too.
class SchemaWork {
  public:
    explicit SchemaWork(SqlConnection& connection) : connection_(connection) {}
    Dialect dialect() const { return connection_.dialect(); }

    // Each statement in order; the first that fails ends the step.
    Result<void> Run(const std::vector<std::string>& statements) {
        for (const std::string& statement : statements) {
            if (const auto done = Query(statement); !done) {
                return done.failure();
            }
        }
        return {};
    }
    Result<SqlRows> Query(const std::string& sql, const std::vector<SqlValue>& params = {}) {
        return connection_.Run(InDialect(sql, dialect()), params);
    }
    // The store's schema, quoted as an identifier (PostgreSQL); empty on SQLite, which has none.
    Result<std::string> QuotedSchema() {
        if (dialect() != Dialect::Postgres) {
            return std::string();
        }
        return QuotedStoreSchema(connection_);
    }

  private:
    SqlConnection& connection_;
};

// 1: jobs, the identities they saw, the files they read.
Result<void> JobTables(SchemaWork& work) {
    return work.Run(
        {"CREATE TABLE jobs ("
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
         " PRIMARY KEY (job_id, position))"});
}

// 2: identity pools and their ledger. One serial number, one MAC: never twice.
Result<void> IdentityLedger(SchemaWork& work) {
    return work.Run({"ALTER TABLE jobs ADD COLUMN identity_action TEXT",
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
                     "CREATE INDEX identities_by_station ON identities (station, state)"});
}

// 3: the ledger holds identities found on boards, half of one where another entry holds the
// other half; a job's row names the pool its identity came from.
Result<void> FoundIdentities(SchemaWork& work) {
    if (auto added = work.Run({"ALTER TABLE jobs ADD COLUMN identity_pool TEXT"}); !added) {
        return added;
    }
    if (work.dialect() == Dialect::Postgres) {
        return work.Run({
            "ALTER TABLE identities ALTER COLUMN serial_hex DROP NOT NULL",
            "ALTER TABLE identities ALTER COLUMN mac DROP NOT NULL",
            "ALTER TABLE identities ADD CHECK (serial_hex IS NOT NULL OR mac IS NOT NULL)",
        });
    }
    // SQLite changes a column's constraints only by making the table again.
    return work.Run({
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
        "station, host, process_id, process_start, board, changed_at, reason FROM identities",
        "DROP TABLE identities",
        "ALTER TABLE identities_3 RENAME TO identities",
        "CREATE INDEX identities_by_pool ON identities (pool, state, pool_index)",
        "CREATE INDEX identities_by_station ON identities (station, state)",
    });
}

// 4: recipes, each version of one with the files it writes and their digests; a job's row names
// the recipe and version it ran.
Result<void> Recipes(SchemaWork& work) {
    return work.Run(
        {"CREATE TABLE recipes ("
         " name TEXT NOT NULL,"
         " version {int} NOT NULL,"
         " job TEXT NOT NULL,"
         " settings TEXT NOT NULL,"
         " source TEXT NOT NULL,"
         " source_path {blob} NOT NULL,"
         " added_at TEXT NOT NULL,"
         " station {blob} NOT NULL,"
         " host {blob} NOT NULL,"
         " PRIMARY KEY (name, version))",
         "CREATE TABLE recipe_files ("
         " name TEXT NOT NULL,"
         " version {int} NOT NULL,"
         " position {int} NOT NULL,"
         " role TEXT NOT NULL,"
         " path {blob} NOT NULL,"
         " size {int} NOT NULL,"
         " sha256 TEXT NOT NULL,"
         " PRIMARY KEY (name, version, position),"
         " FOREIGN KEY (name, version) REFERENCES recipes (name, version))",
         "ALTER TABLE jobs ADD COLUMN recipe TEXT",
         "ALTER TABLE jobs ADD COLUMN recipe_version {int}"});
}

// 5: each station's heartbeat: what it runs and its heads' states, as last seen; and the label a
// job's board was given.
Result<void> StationBeats(SchemaWork& work) {
    return work.Run(
        {"CREATE TABLE stations ("
         " station {blob} NOT NULL,"
         " host {blob} NOT NULL,"
         " program TEXT NOT NULL,"
         " version TEXT NOT NULL,"
         " process_id {int} NOT NULL,"
         " process_start TEXT NOT NULL,"
         " recipe TEXT,"
         " recipe_version {int},"
         " start_mode TEXT NOT NULL,"
         " heads TEXT NOT NULL,"
         " passed {int} NOT NULL,"
         " failed {int} NOT NULL,"
         " started_at TEXT NOT NULL,"
         " seen_at TEXT NOT NULL,"
         " stopped_at TEXT,"
         " note TEXT,"
         " PRIMARY KEY (station, host))",
         "ALTER TABLE jobs ADD COLUMN label TEXT"});
}

// 6: for the line's dashboard. A station's jobs in time order: its newest pass, its jobs of a
// result, and its jobs of a range counted by result or by station without reading the others'
// (a skip over the stations or results, then the range of each); the station's jobs of a result
// in time order serve what the index of station and result alone did. The jobs in time order
// with what the dashboard counts them by, so that a week of them is counted from the index
// alone; it orders history as the index of times alone did. The ledger's entries no pool issued,
// which every pool's count reads, found without reading the others.
Result<void> LineDashboard(SchemaWork& work) {
    return work.Run(
        {"DROP INDEX jobs_by_station",
         "CREATE INDEX jobs_by_station ON jobs (station, result, started_at)",
         "CREATE INDEX jobs_by_station_time ON jobs (station, started_at)",
         "DROP INDEX jobs_by_time",
         "CREATE INDEX jobs_by_time ON jobs (started_at, kind, result, station, recipe)",
         "CREATE INDEX identities_outside_pools ON identities (pool_index) WHERE pool_index IS "
         "NULL"});
}

// The ledger's functions that schema version's step makes, each kept from PUBLIC.
void AddLedgerFunctions(int version, const std::string& schema,
                        std::vector<std::string>& statements) {
    for (const LedgerWrite* write : LedgerWrites()) {
        if (write->schema == version) {
            statements.push_back(LedgerFunction(*write, schema));
            statements.push_back(KeptFromPublic(LedgerFunctionSignature(*write)));
        }
    }
}

// 7: who wrote what, for a line whose stations each log in as a database user of their own. Each
// job row, heartbeat and ledger entry names the user that wrote it (rows written before are
// nobody's: NULL). The audit trail (AuditTrail.h). On PostgreSQL, a login writes its own job
// rows and heartbeat and completes only its own (row-level security; the store's owner is not
// held to it), and the ledger is written through the functions of LedgerWrites.h alone, which
// no one may call until they are granted (veldmark-cli store setup).
Result<void> WhoWroteWhat(SchemaWork& work) {
    if (auto added = work.Run({"ALTER TABLE jobs ADD COLUMN db_user TEXT",
                               "ALTER TABLE stations ADD COLUMN db_user TEXT",
                               "ALTER TABLE identities ADD COLUMN db_user TEXT"});
        !added) {
        return added;
    }
    const auto quoted = work.QuotedSchema();
    if (!quoted) {
        return quoted.failure();
    }
    const std::string& schema = *quoted;
    if (auto trail = work.Run(AuditTrailStatements(work.dialect(), schema)); !trail) {
        return trail;
    }
    if (work.dialect() != Dialect::Postgres) {
        return {};
    }
    std::vector<std::string> statements = {
        // Set after the column is there, so that the rows before have no writer.
        "ALTER TABLE jobs ALTER COLUMN db_user SET DEFAULT CURRENT_USER",
        "ALTER TABLE stations ALTER COLUMN db_user SET DEFAULT CURRENT_USER",
        "ALTER TABLE jobs ENABLE ROW LEVEL SECURITY",
        "CREATE POLICY jobs_read ON jobs FOR SELECT USING (true)",
        "CREATE POLICY jobs_begun ON jobs FOR INSERT WITH CHECK (db_user = CURRENT_USER)",
        "CREATE POLICY jobs_completed ON jobs FOR UPDATE USING (db_user = CURRENT_USER) WITH CHECK "
        "(db_user = CURRENT_USER)",
        "ALTER TABLE stations ENABLE ROW LEVEL SECURITY",
        "CREATE POLICY stations_read ON stations FOR SELECT USING (true)",
        "CREATE POLICY stations_beat ON stations FOR INSERT WITH CHECK (db_user = CURRENT_USER)",
        // A heartbeat of before, nobody's, is taken over by the station's login.
        "CREATE POLICY stations_own_beat ON stations FOR UPDATE USING (db_user = CURRENT_USER OR "
        "db_user IS NULL) WITH CHECK (db_user = CURRENT_USER)",
    };
    for (const char* table : {"job_identities", "job_files"}) {
        const std::string name(table);
        statements.push_back("ALTER TABLE " + name + " ENABLE ROW LEVEL SECURITY");
        statements.push_back("CREATE POLICY " + name + "_read ON " + name +
                             " FOR SELECT USING (true)");
        statements.push_back("CREATE POLICY " + name + "_of_own_jobs ON " + name +
                             " FOR INSERT WITH CHECK (EXISTS (SELECT 1 FROM jobs WHERE "
                             "jobs.job_id = " +
                             name + ".job_id AND jobs.db_user = CURRENT_USER))");
    }
    AddLedgerFunctions(7, schema, statements);
    return work.Run(statements);
}

// 8: a pool notes the server history it issues on (PostgreSQL's system identifier and timeline),
// so that on a promoted standby or a restored server it steps past the identities the old one may
// have issued and never passed on; how many is the pool's failover margin.
Result<void> ServerHistories(SchemaWork& work) {
    if (auto added = work.Run({"ALTER TABLE pools ADD COLUMN issued_on TEXT",
                               "ALTER TABLE pools ADD COLUMN failover_margin {int} NOT NULL "
                               "DEFAULT " +
                                   std::to_string(PoolSpec::kDefaultFailoverMargin)});
        !added) {
        return added;
    }
    if (work.dialect() != Dialect::Postgres) {
        return {};
    }
    auto schema = work.QuotedSchema();
    if (!schema) {
        return schema.failure();
    }
    std::vector<std::string> statements;
    AddLedgerFunctions(8, *schema, statements);
    return work.Run(statements);
}

// 9: each job row notes when the store took its start, by the store's own clock, and the line's
// history is ordered and ranged by that: the stations' clocks may be hours apart. The rows of
// before keep their stations' times. Each index of times is made anew on it.
Result<void> StoreTimes(SchemaWork& work) {
    return work.Run({"ALTER TABLE jobs ADD COLUMN stored_at TEXT",
                     "UPDATE jobs SET stored_at = started_at", "DROP INDEX jobs_by_time",
                     "DROP INDEX jobs_by_result", "DROP INDEX jobs_by_station",
                     "DROP INDEX jobs_by_station_time",
                     "CREATE INDEX jobs_by_time ON jobs (stored_at, kind, result, station, recipe)",
                     "CREATE INDEX jobs_by_result ON jobs (result, stored_at)",
                     "CREATE INDEX jobs_by_station ON jobs (station, result, stored_at)",
                     "CREATE INDEX jobs_by_station_time ON jobs (station, stored_at)"});
}

// 10: each station name belongs to one login, the first that wrote under it (StationNames.h).
Result<void> StationNames(SchemaWork& work) {
    const auto quoted = work.QuotedSchema();
    if (!quoted) {
        return quoted.failure();
    }
    const std::string& schema = *quoted;
    return work.Run(StationNameStatements(work.dialect() == Dialect::Postgres, schema));
}

// 11: a released entry that a job saw on a board is never taken again; on PostgreSQL what a
// login changes of the ledger by hand is noted in the audit trail (AuditTrail.h), and each of
// the ledger's functions takes a value it checks and writes once.
Result<void> LedgerByHand(SchemaWork& work) {
    const auto quoted = work.QuotedSchema();
    if (!quoted) {
        return quoted.failure();
    }
    const std::string& schema = *quoted;
    std::vector<std::string> statements;
    if (work.dialect() == Dialect::Postgres) {
        // The functions that took a value twice, each time as an argument of its own: a call
        // could pass one value to the check and another to the write. Each takes it once now.
        for (const char* before :
             {"veldmark_ledger_reserve_new(text, text, text, bigint, text, bytea, bytea, bigint, "
              "text, bigint, text, text, text, text, bigint)",
              "veldmark_ledger_settle(text, text, bytea, bytea, bigint, text, text, text)",
              "veldmark_ledger_note_history(text, text, text)",
              "veldmark_ledger_enter_voided(text, text, text, bigint, text, bytea, text, text, "
              "text, bigint)"}) {
            statements.push_back(std::string("DROP FUNCTION IF EXISTS ") + before);
        }
        AddLedgerFunctions(11, schema, statements);
        const auto noted = HandChangeStatements(schema);
        statements.insert(statements.end(), noted.begin(), noted.end());
        // A line's roles, where they are made already, may call what they called before.
        std::vector<std::pair<std::string, const char*>> granted = {
            {kHandChangeNote, StoreRoleName(StoreRole::Engineer)}};
        for (const LedgerWrite* write : LedgerWrites()) {
            if (write->schema == 11) {
                granted.emplace_back(LedgerFunctionSignature(*write),
                                     StoreRoleName(StoreRole::Station));
            }
        }
        for (const auto& [function, role] : granted) {
            statements.push_back(
                std::string("DO $veldmark$ BEGIN IF EXISTS (SELECT 1 FROM pg_roles "
                            "WHERE rolname = '") +
                role + "') THEN GRANT EXECUTE ON FUNCTION " + function + " TO " + role +
                "; END IF; END $veldmark$");
        }
    }
    return work.Run(statements);
}

// 12: what a station's login takes of the ledger is bounded, and each place of a pool moved past
// without its identity taken is noted (LedgerBounds.h); every identity voided is noted in the
// audit trail; the ledger's functions take, settle and commit under no station name another
// login holds, commit no other login's reservation, and enter no serial number or MAC outside
// the pool's ranges, which each pool keeps beside it now.
Result<void> BoundedTakes(SchemaWork& work) {
    const auto quoted = work.QuotedSchema();
    if (!quoted) {
        return quoted.failure();
    }
    const std::string& schema = *quoted;
    // Each pool's ranges beside it, for the ledger's functions to check what they enter.
    if (auto added = work.Run({"ALTER TABLE pools ADD COLUMN serial_low TEXT",
                               "ALTER TABLE pools ADD COLUMN serial_high TEXT",
                               "ALTER TABLE pools ADD COLUMN mac_low TEXT",
                               "ALTER TABLE pools ADD COLUMN mac_high TEXT"});
        !added) {
        return added;
    }
    const auto pools = work.Query(std::string("SELECT ") + kPoolColumns + " FROM pools");
    if (!pools) {
        return pools.failure();
    }
    for (const SqlRow& row : *pools) {
        const PoolSpec pool = PoolOf(row);
        std::vector<SqlValue> values = PoolRangeValues(pool);
        values.emplace_back(pool.name);
        if (const auto set = work.Query("UPDATE pools SET serial_low = ?, serial_high = ?, "
                                        "mac_low = ?, mac_high = ? WHERE name = ?",
                                        values);
            !set) {
            return set.failure();
        }
    }
    std::vector<std::string> statements = LaterAuditStatements(work.dialect(), schema);
    if (work.dialect() == Dialect::Postgres) {
        AddLedgerFunctions(12, schema, statements);
        const auto bounds = LedgerBoundStatements(schema);
        statements.insert(statements.end(), bounds.begin(), bounds.end());
    }
    return work.Run(statements);
}

// Step n makes version n + 1 of version n.
using SchemaStep = Result<void> (*)(SchemaWork&);
constexpr SchemaStep kSchemaSteps[] = {
    JobTables,    IdentityLedger,  FoundIdentities, Recipes,      StationBeats, LineDashboard,
    WhoWroteWhat, ServerHistories, StoreTimes,      StationNames, LedgerByHand, BoundedTakes};
static_assert(std::size(kSchemaSteps) == kSchemaVersion);

constexpr const char* kVersionQuery = "SELECT version FROM veldmark_schema";

std::string NewerThanOurs(int version) {
    return "its schema is version " + std::to_string(version) + ", newer than this program's " +
           std::to_string(kSchemaVersion) + ": a newer Veldmark wrote it";
}

// A line's login that holds a role but does not own the store may neither make its schema nor
// change it: it is told so, and who may, before any statement of a step is refused.
Result<void> MayChangeSchema(SqlConnection& connection) {
    const auto may = connection.Run(
        "SELECT CASE WHEN to_regclass('veldmark_schema') IS NULL THEN "
        "has_schema_privilege(current_schema(), 'CREATE') ELSE pg_has_role(CURRENT_USER, (SELECT "
        "tableowner FROM pg_tables WHERE schemaname = current_schema() AND tablename = "
        "'veldmark_schema'), 'MEMBER') END");
    if (!may || may->empty() || AsInt(may->front()[0]) != 0) {
        return {};  // the steps themselves say what is wrong
    }
    const auto version = connection.Run(kVersionQuery);
    const std::string found = version && !version->empty()
                                  ? "version " + std::to_string(AsInt(version->front()[0])) +
                                        ", older than this "
                                        "program's " +
                                        std::to_string(kSchemaVersion)
                                  : "not there yet";
    return Failure{"its schema is " + found +
                   ", and this login may not make or change it: the store's owner brings it up "
                   "to date (veldmark-cli store setup)"};
}

}  // namespace

Result<int> BringSchemaUpToDate(SqlConnection& connection) {
    // Up to date already (every start but the first): nothing written, nothing locked.
    if (const auto version = connection.Run(kVersionQuery);
        version && !version->empty() && AsInt(version->front()[0]) == kSchemaVersion) {
        return kSchemaVersion;
    }
    int before = 0;
    const auto done = InTransaction(connection, [&connection, &before]() -> Result<void> {
        if (connection.dialect() == Dialect::Postgres) {
            // Stations that start at once bring the schema up one after the other ("VRLM").
            if (const auto locked = connection.Run("SELECT pg_advisory_xact_lock(1447185485)");
                !locked) {
                return locked.failure();
            }
            if (auto may = MayChangeSchema(connection); !may) {
                return may;
            }
        }
        if (const auto made = connection.Run(
                "CREATE TABLE IF NOT EXISTS veldmark_schema (version INTEGER NOT NULL)");
            !made) {
            return made.failure();
        }
        const auto rows = connection.Run(kVersionQuery);
        if (!rows) {
            return rows.failure();
        }
        const int version = rows->empty() ? 0 : static_cast<int>(AsInt(rows->front()[0]));
        before = version;
        if (version > kSchemaVersion) {
            return Failure{NewerThanOurs(version)};
        }
        SchemaWork work(connection);
        for (int step = version; step < kSchemaVersion; ++step) {
            if (const auto done = kSchemaSteps[step](work); !done) {
                return done.failure().Within("schema version " + std::to_string(step + 1));
            }
        }
        const auto stamped =
            version == 0 ? connection.Run("INSERT INTO veldmark_schema (version) VALUES (?)",
                                          {std::int64_t{kSchemaVersion}})
                         : connection.Run("UPDATE veldmark_schema SET version = ?",
                                          {std::int64_t{kSchemaVersion}});
        if (!stamped) {
            return stamped.failure();
        }
        return {};
    });
    if (!done) {
        return done.failure();
    }
    return before;
}

Result<void> CheckSchemaForReading(SqlConnection& connection) {
    const auto version = connection.Run(kVersionQuery);
    if (!version || version->empty()) {
        return Failure{"no Veldmark record store is there"};
    }
    const int found = static_cast<int>(AsInt(version->front()[0]));
    if (found > kSchemaVersion) {
        return Failure{NewerThanOurs(found)};
    }
    if (found < kSchemaVersion) {
        return Failure{"its schema is version " + std::to_string(found) +
                       ", older than this program's " + std::to_string(kSchemaVersion) +
                       ": a program that may write it (a job, or pool add) must open it once to "
                       "bring it up to date"};
    }
    return {};
}

}  // namespace veldmark::store
