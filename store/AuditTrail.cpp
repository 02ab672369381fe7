// The audit trail's triggers and guard, and its lines read back.
#include "store/AuditTrail.h"

#include <span>

#include "store/OwnersFunctions.h"
#include "store/RecordStore.h"
#include "store/SqlWords.h"

namespace veldmark::store {

namespace {

// The inserts and the SELECT share this order. The last four columns are given by each insert, so
// {audit context} has to fill the first five. With id in front these are the ten values
// AuditEntryOf reads by position: a column added here must be added there, in the table and in the
// inserts.
constexpr const char* kAuditColumns =
    "noted_at, db_user, host, client, command, action, subject, before_value, after_value";

// A change the trail notes: on which table and event (and only when), under which action, of
// what subject, and what was before and after. The expressions name the row as NEW and OLD and
// read the same on both engines.
struct AuditEvent {
    // Ends the trigger's name and, on PostgreSQL, its function's, so it must differ from that of
    // the other events in both lists.
    const char* name;
    const char* table;
    // Goes into the trigger as it stands after AFTER, so it may name columns, as in UPDATE OF
    // state.
    const char* event;
    const char* when;  // "" for always
    // Put between single quotes unescaped, so it must hold none itself.
    const char* action;
    const char* subject;
    // Exactly "NULL" means no value: NoteOf then leaves out the parentheses and the cast.
    const char* before;
    const char* after;
};

// ROW is a string literal, joined to its neighbours at compile time, so one text serves both sides
// of a change: with "OLD" it starts {json}('serial_format', OLD.serial_format. An argument without
// quotes would not compile.
#define VELDMARK_POOL(ROW)                                                 \
    "{json}('serial_format', " ROW ".serial_format, 'first_number', " ROW  \
    ".first_number, 'last_number', " ROW ".last_number, 'mac_first', " ROW \
    ".mac_first, 'mac_last', " ROW ".mac_last, 'size', " ROW ".size)"
// The path passes through veldmark_text because it is stored as bytes, and the JSON needs text.
#define VELDMARK_RECIPE(ROW)                                                                     \
    "{json}('job', " ROW ".job, 'settings', " ROW ".settings, 'source_path', veldmark_text(" ROW \
    ".source_path))"
#define VELDMARK_RECIPE_FILE(ROW)                                                    \
    "{json}('role', " ROW ".role, 'path', veldmark_text(" ROW ".path), 'size', " ROW \
    ".size, 'sha256', " ROW ".sha256)"
// The serial and the MAC are not in here, as the events' subject carries them.
#define VELDMARK_IDENTITY(ROW)                                           \
    "{json}('state', " ROW ".state, 'pool', " ROW ".pool, 'board', " ROW \
    ".board, 'station', veldmark_text(" ROW ".station), 'job_id', " ROW  \
    ".job_id, 'reason', veldmark_text(" ROW ".reason))"

// An update is noted only where its event and condition match: pool_changed lists its columns, so
// an update that sets none of them leaves no line, and an identity already retired is not noted
// again. Recipe files are noted when changed or removed, not when added. The COALESCE in the
// identities' subjects is needed because NULL joined to text gives NULL, and subject is NOT NULL:
// without it, an identity with no MAC could not be retired, since the failing note would fail the
// change too.
constexpr AuditEvent kAuditEvents[] = {
    {"pool_added", "pools", "INSERT", "", "pool added", "NEW.name", "NULL", VELDMARK_POOL("NEW")},
    {"pool_changed", "pools",
     "UPDATE OF name, serial_format, first_number, last_number, mac_first, mac_last, size", "",
     "pool changed", "NEW.name", VELDMARK_POOL("OLD"), VELDMARK_POOL("NEW")},
    {"pool_removed", "pools", "DELETE", "", "pool removed", "OLD.name", VELDMARK_POOL("OLD"),
     "NULL"},
    {"recipe_added", "recipes", "INSERT", "", "recipe added", "NEW.name || '@' || NEW.version",
     "NULL", VELDMARK_RECIPE("NEW")},
    {"recipe_changed", "recipes", "UPDATE", "", "recipe changed", "NEW.name || '@' || NEW.version",
     VELDMARK_RECIPE("OLD"), VELDMARK_RECIPE("NEW")},
    {"recipe_removed", "recipes", "DELETE", "", "recipe removed", "OLD.name || '@' || OLD.version",
     VELDMARK_RECIPE("OLD"), "NULL"},
    {"recipe_file_changed", "recipe_files", "UPDATE", "", "recipe file changed",
     "NEW.name || '@' || NEW.version || ' ' || NEW.role", VELDMARK_RECIPE_FILE("OLD"),
     VELDMARK_RECIPE_FILE("NEW")},
    {"recipe_file_removed", "recipe_files", "DELETE", "", "recipe file removed",
     "OLD.name || '@' || OLD.version || ' ' || OLD.role", VELDMARK_RECIPE_FILE("OLD"), "NULL"},
    {"identity_retired", "identities", "UPDATE OF state",
     "NEW.state = {retired} AND OLD.state <> {retired}", "identity retired",
     "COALESCE(NEW.serial_hex, '') || ' ' || COALESCE(NEW.mac, '')", VELDMARK_IDENTITY("OLD"),
     VELDMARK_IDENTITY("NEW")},
    {"identity_removed", "identities", "DELETE", "", "identity removed",
     "COALESCE(OLD.serial_hex, '') || ' ' || COALESCE(OLD.mac, '')", VELDMARK_IDENTITY("OLD"),
     "NULL"},
};

// Made by a later step of the schema than the others: an identity voided never reaches a board
// and is never issued again, so each is noted, whether a station's program voided it (its process
// died, a failover) or it was entered voided; and a label printed again (a second label for one
// board) is noted with where it went.
constexpr AuditEvent kLaterEvents[] = {
    {"label_printed_again", "jobs", "UPDATE OF label",
     "NEW.label LIKE 'printed again%' AND (OLD.label IS NULL OR NEW.label <> OLD.label)",
     "label printed again", "NEW.job_id", "NULL",
     "{json}('label', NEW.label, 'station', veldmark_text(NEW.station), 'board', NEW.board)"},
    {"identity_voided", "identities", "UPDATE OF state",
     "NEW.state = {voided} AND OLD.state <> {voided}", "identity voided",
     "COALESCE(NEW.serial_hex, '') || ' ' || COALESCE(NEW.mac, '')", VELDMARK_IDENTITY("OLD"),
     VELDMARK_IDENTITY("NEW")},
    {"identity_entered_voided", "identities", "INSERT", "NEW.state = {voided}", "identity voided",
     "COALESCE(NEW.serial_hex, '') || ' ' || COALESCE(NEW.mac, '')", "NULL",
     VELDMARK_IDENTITY("NEW")},
};

#undef VELDMARK_POOL
#undef VELDMARK_RECIPE
#undef VELDMARK_RECIPE_FILE
#undef VELDMARK_IDENTITY

// Stands between single quotes in both engines' triggers, so it must hold no quote.
constexpr const char* kNeverChanged = "the audit trail is never changed";

// The insert a trigger runs for its event. The words in braces stay in the text, to be replaced
// before the statement runs. The argument as is the cast put after each value: "::text" for
// PostgreSQL, where the JSON must become text for its column, and empty for SQLite. So pool_added
// on PostgreSQL gives NULL for before and ({json}(...))::text for after; the parentheses make the
// cast cover the whole expression.
std::string NoteOf(const AuditEvent& event, const char* as) {
    const auto text = [as](const char* expression) {
        return std::string(expression) == "NULL" ? std::string("NULL")
                                                 : "(" + std::string(expression) + ")" + as;
    };
    return std::string("INSERT INTO audit (") + kAuditColumns + ") VALUES ({audit context}, '" +
           event.action + "', " + event.subject + ", " + text(event.before) + ", " +
           text(event.after) + ");";
}

// Each event's trigger, and on PostgreSQL the owner's function it runs.
void AddTriggers(std::span<const AuditEvent> events, Dialect dialect, const std::string& schema,
                 std::vector<std::string>& statements) {
    for (const AuditEvent& event : events) {
        const std::string when = *event.when == '\0' ? std::string() : event.when;
        // SQLite holds the insert in the trigger itself, and its triggers run for each row without
        // being told to. The semicolon that ends NoteOf's text is required before END.
        if (dialect == Dialect::Sqlite) {
            statements.push_back(std::string("CREATE TRIGGER audit_") + event.name + " AFTER " +
                                 event.event + " ON " + event.table +
                                 (when.empty() ? std::string() : " WHEN " + when) + " BEGIN " +
                                 NoteOf(event, "") + " END");
            continue;
        }
        const std::string function = std::string("veldmark_audit_") + event.name;
        // The function comes before its trigger in the list, as PostgreSQL refuses a trigger whose
        // function does not exist. RETURN NULL does no harm: the result of an AFTER row trigger is
        // ignored.
        statements.push_back(
            OwnersFunction(function + "()", "trigger", "plpgsql", schema,
                           "BEGIN " + NoteOf(event, "::text") + " RETURN NULL; END"));
        statements.push_back(KeptFromPublic(function + "()"));
        // FOR EACH ROW must be said here: PostgreSQL's default is once for each statement, where
        // NEW and OLD have no row. Its WHEN also needs the parentheses.
        statements.push_back(std::string("CREATE TRIGGER audit_") + event.name + " AFTER " +
                             event.event + " ON " + event.table + " FOR EACH ROW" +
                             (when.empty() ? std::string() : " WHEN (" + when + ")") +
                             " EXECUTE FUNCTION " + function + "()");
    }
}

// The trail's guard, then the triggers of kAuditEvents. TRUNCATE fires no row triggers, so it
// needs one of its own for the whole statement; both run the same function, which must be made
// before them.
std::vector<std::string> PostgresStatements(const std::string& schema) {
    std::vector<std::string> statements = {
        // Bytes as text: UTF-8 where they are, escaped where they are not, never an error that
        // would stop the change it notes.
        "CREATE OR REPLACE FUNCTION veldmark_text(bytes BYTEA) RETURNS TEXT LANGUAGE plpgsql "
        "IMMUTABLE AS $veldmark$ BEGIN RETURN convert_from(bytes, 'UTF8'); EXCEPTION WHEN OTHERS "
        "THEN RETURN encode(bytes, 'escape'); END $veldmark$",
        "CREATE OR REPLACE FUNCTION veldmark_audit_unchanged() RETURNS trigger LANGUAGE plpgsql "
        "AS $veldmark$ BEGIN RAISE EXCEPTION '" +
            std::string(kNeverChanged) +
            "' USING ERRCODE = 'insufficient_privilege'; END $veldmark$",
        "CREATE TRIGGER audit_unchanged BEFORE UPDATE OR DELETE ON audit FOR EACH ROW EXECUTE "
        "FUNCTION veldmark_audit_unchanged()",
        "CREATE TRIGGER audit_not_truncated BEFORE TRUNCATE ON audit FOR EACH STATEMENT EXECUTE "
        "FUNCTION veldmark_audit_unchanged()",
        KeptFromPublic("veldmark_audit_unchanged()"),
    };
    AddTriggers(kAuditEvents, Dialect::Postgres, schema, statements);
    return statements;
}

}  // namespace

// PostgreSQL's notes of identities changed outside the ledger's functions. The trigger runs as the
// login that made the change and returns early for a member of the owner's role; otherwise it
// calls the owner's function, which writes the line. A change from committed to retired is left
// out, since identity_retired notes it already. An insert has no before and a delete no after, so
// those stay NULL. The schema goes into the text unquoted, and pg_temp stands last because
// PostgreSQL would otherwise search temporary tables first.
std::vector<std::string> HandChangeStatements(const std::string& schema) {
    // $1, $2 and $3 are the subject, before and after, in the order the trigger passes them.
    const std::string note =
        InDialect(std::string("INSERT INTO audit (") + kAuditColumns +
                      ") VALUES ({audit context}, 'identity changed by hand', $1, $2, $3)",
                  Dialect::Postgres);
    return {
        OwnersFunction(kHandChangeNote, "void", "sql", schema, note),
        KeptFromPublic(kHandChangeNote),
        // Not the owner's: it sees who runs the statement, the store's owner within the
        // ledger's functions, the login itself by hand.
        "CREATE OR REPLACE FUNCTION veldmark_identity_by_hand() RETURNS trigger LANGUAGE plpgsql "
        "SET search_path = " +
            schema +
            ", pg_temp AS $veldmark$ DECLARE store_owner TEXT; changed RECORD; before TEXT; "
            "after TEXT; BEGIN "
            "SELECT tableowner INTO store_owner FROM pg_tables WHERE schemaname = "
            "current_schema() AND tablename = 'identities'; "
            "IF pg_has_role(CURRENT_USER, store_owner, 'MEMBER') THEN RETURN NULL; END IF; "
            "IF TG_OP = 'UPDATE' THEN "
            "IF OLD.state = {committed} AND NEW.state = {retired} THEN RETURN NULL; END IF; "
            "END IF; "
            "IF TG_OP <> 'INSERT' THEN before := row_to_json(OLD)::text; changed := OLD; END IF; "
            "IF TG_OP <> 'DELETE' THEN after := row_to_json(NEW)::text; changed := NEW; END IF; "
            "PERFORM veldmark_audit_identity_by_hand(COALESCE(changed.serial_hex, '') || ' ' || "
            "COALESCE(changed.mac, ''), before, after); RETURN NULL; END $veldmark$",
        "CREATE TRIGGER audit_identity_by_hand AFTER INSERT OR UPDATE OR DELETE ON identities FOR "
        "EACH ROW EXECUTE FUNCTION veldmark_identity_by_hand()",
    };
}

namespace {

// A SQLite trigger takes a single event, so update and delete each have their own. RAISE(ABORT)
// undoes the statement that tried it and leaves the transaction open.
std::vector<std::string> SqliteStatements() {
    std::vector<std::string> statements = {
        std::string("CREATE TRIGGER audit_unchanged BEFORE UPDATE ON audit BEGIN SELECT "
                    "RAISE(ABORT, '") +
            kNeverChanged + "'); END",
        std::string("CREATE TRIGGER audit_not_removed BEFORE DELETE ON audit BEGIN SELECT "
                    "RAISE(ABORT, '") +
            kNeverChanged + "'); END",
    };
    // The schema is empty because AddTriggers uses it only for PostgreSQL's functions.
    AddTriggers(kAuditEvents, Dialect::Sqlite, "", statements);
    return statements;
}

// Reads by position: row[0] is the id, row[1] to row[9] follow kAuditColumns. serverVouches is no
// column, so the caller sets it.
AuditEntry AuditEntryOf(const SqlRow& row) {
    return {AsInt(row[0]),  AsText(row[1]), AsText(row[2]), AsText(row[3]), AsText(row[4]),
            AsText(row[5]), AsText(row[6]), AsText(row[7]), AsText(row[8]), AsText(row[9])};
}

}  // namespace

// The statements that make the trail, in the order they must run: the table first, as the index
// and the triggers name it. A note that fails one of its NOT NULL columns makes the change it
// notes fail as well.
std::vector<std::string> AuditTrailStatements(Dialect dialect, const std::string& schema) {
    std::vector<std::string> statements = {
        std::string("CREATE TABLE audit (id {audit id}, noted_at TEXT NOT NULL, db_user TEXT, "
                    "host {blob}, client TEXT, command TEXT, action TEXT NOT NULL, subject TEXT "
                    "NOT NULL, before_value TEXT, after_value TEXT)"),
        "CREATE INDEX audit_by_time ON audit (noted_at)",
    };
    // The loop keeps the temporary vector alive until its end, so its strings can be moved out.
    for (std::string& statement :
         dialect == Dialect::Postgres ? PostgresStatements(schema) : SqliteStatements()) {
        statements.push_back(std::move(statement));
    }
    return statements;
}

// Only the triggers of kLaterEvents: the audit table and, on PostgreSQL, veldmark_text must be
// there already, as nothing here makes them.
std::vector<std::string> LaterAuditStatements(Dialect dialect, const std::string& schema) {
    std::vector<std::string> statements;
    AddTriggers(kLaterEvents, dialect, schema, statements);
    return statements;
}

// For a line that a program writes itself. The four values to bind are the action, the subject,
// before and after, in that order.
std::string AuditNoteStatement(Dialect dialect) {
    return InDialect(std::string("INSERT INTO audit (") + kAuditColumns +
                         ") VALUES ({audit context}, ?, ?, ?, ?)",
                     dialect);
}

Result<std::vector<AuditEntry>> RecordStore::Audit(const AuditQuery& query) {
    return Opened([&]() -> Result<std::vector<AuditEntry>> {
        // The condition that is always true lets each filter below be added with AND, whether or
        // not another came before it. The values are bound in the order of their question marks.
        std::string sql = std::string("SELECT id, ") + kAuditColumns + " FROM audit WHERE 1 = 1";
        std::vector<SqlValue> params;
        if (query.since) {
            sql += " AND noted_at >= ?";
            params.emplace_back(*query.since);
        }
        // since is included and until is not, so reading from A to B and then from B to C gives a
        // line noted at B once. Both are compared as text, so they must have the form of noted_at.
        if (query.until) {
            sql += " AND noted_at < ?";
            params.emplace_back(*query.until);
        }
        // Newest first by id, which also orders lines noted at the same time, so that pages do not
        // shift between reads of an unchanged trail.
        sql += " ORDER BY id DESC";
        // A limit of 0 or less gives every line, and the offset is then ignored. A limit of 50
        // with an offset of 100 gives the 101st to the 150th newest.
        if (query.limit > 0) {
            sql += " LIMIT ? OFFSET ?";
            params.emplace_back(query.limit);
            params.emplace_back(query.offset);
        }
        const auto rows = connection_->Run(sql, params);
        if (!rows) {
            return rows.failure();
        }
        std::vector<AuditEntry> entries;
        entries.reserve(rows->size());
        for (const SqlRow& row : *rows) {
            entries.push_back(AuditEntryOf(row));
            // Set from the engine, not from the row: true for lines read from PostgreSQL, false
            // for SQLite.
            entries.back().serverVouches = connection_->dialect() == Dialect::Postgres;
        }
        return entries;
    });
}

}  // namespace veldmark::store
