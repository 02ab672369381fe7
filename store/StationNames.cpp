/*
 * Builds the SQL that creates the table of station names and, on PostgreSQL, the triggers that
 * check a row's login against it. Nothing is run here: StationNameStatements returns the
 * statements in the order they must run, since the triggers name the function and the function
 * uses the table. The {blob} in the table's statement is left for InDialect to spell.
 */
#include "store/StationNames.h"

#include "store/OwnersFunctions.h"
#include "store/SqlWords.h"

namespace veldmark::store {

namespace {

constexpr const char* kCheck = "veldmark_station_name_held()";

// Run before each job row and heartbeat is written, as the store's owner (the names' table is no
// login's to write): the row's name taken by its writer where no one holds it yet, refused where
// another login does.
std::string CheckBody() {
    // The INSERT gives a free name to its first writer, and reading the holder back serves new and
    // held names alike. If login a writes first under L1, the row (L1, a) is made; when b inserts
    // under L1, nothing changes, holder is a, and the mismatch raises 42501. Exempt writers return
    // before the INSERT, so they never take a name.
    return std::string(
               "DECLARE holder TEXT; store_owner TEXT; BEGIN "
               "SELECT tableowner INTO store_owner FROM pg_tables WHERE schemaname = "
               "current_schema() "
               "AND tablename = 'jobs'; "
               "IF NEW.db_user IS NULL OR pg_has_role(NEW.db_user, store_owner, 'MEMBER') OR "
               "EXISTS "
               "(SELECT 1 FROM pg_roles r WHERE r.rolname = 'veldmark_engineer' AND "
               "pg_has_role(NEW.db_user, r.oid, 'MEMBER')) THEN RETURN NEW; END IF; "
               "INSERT INTO station_names (station, db_user, bound_at) VALUES (NEW.station, "
               "NEW.db_user, to_char(clock_timestamp() AT TIME ZONE 'UTC', "
               "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')) ON CONFLICT (station) DO NOTHING; "
               "SELECT db_user INTO holder FROM station_names WHERE station = NEW.station; "
               "IF holder <> NEW.db_user THEN RAISE EXCEPTION 'station name % ") +
           WithinQuotes(kNameHeldRefusal) +
           " (%), not %''s: each station name belongs to the login that first wrote under it', "
           "veldmark_text(NEW.station), holder, NEW.db_user USING ERRCODE = '42501'; "
           "END IF; RETURN NEW; END;";
}

}  // namespace

std::vector<std::string> StationNameStatements(bool postgres, const std::string& schema) {
    std::vector<std::string> statements = {
        "CREATE TABLE station_names (station {blob} PRIMARY KEY, db_user TEXT NOT NULL, "
        "bound_at TEXT NOT NULL)"};
    if (!postgres) {
        return statements;
    }
    statements.push_back(OwnersFunction(kCheck, "trigger", "plpgsql", schema, CheckBody()));
    statements.push_back(KeptFromPublic(kCheck));
    for (const char* table : {"jobs", "stations"}) {
        // PostgreSQL fires BEFORE INSERT for an upsert even when it ends as an update, so a
        // repeated heartbeat is checked too.
        statements.push_back(std::string("CREATE TRIGGER ") + table +
                             "_name_held BEFORE INSERT ON " + table +
                             " FOR EACH ROW EXECUTE FUNCTION " + kCheck);
    }
    return statements;
}

}  // namespace veldmark::store
