/*
 * Builds, as text, the PostgreSQL statements that set up two triggers bounding how fast a login
 * uses up identities; nothing is run here. The first trigger acts before an entry is reserved and
 * checks the login's open reservations and its takes this minute. The second acts at commit on
 * places a pool moved past without an entry. Both count through Counted in ledger_takes, one row
 * for a login and minute, and refuse by raising an exception, which undoes the refused count as
 * well.
 */
#include "store/LedgerBounds.h"

#include "store/AuditTrail.h"
#include "store/OwnersFunctions.h"
#include "store/SqlWords.h"

namespace veldmark::store {

namespace {

constexpr const char* kTakeBound = "veldmark_ledger_take_bound()";
constexpr const char* kJumpNoted = "veldmark_ledger_jump_noted()";

// The login's count of this minute, one more: reserved or jumped.
std::string Counted(const std::string& column, const std::string& into) {
    // The first take in a minute inserts a row with 1, the next makes it 2, and the new count
    // lands in the variable that into names. The calling body must declare that variable under a
    // name no column here has, or PL/pgSQL finds the reference ambiguous. now() is the
    // transaction's start, so a long transaction counts against the minute it began in.
    return "INSERT INTO ledger_takes (db_user, minute, " + column +
           ") VALUES (SESSION_USER, date_trunc('minute', now()), 1) ON CONFLICT (db_user, minute) "
           "DO UPDATE SET " +
           column + " = ledger_takes." + column + " + 1 RETURNING " + column + " INTO " + into +
           "; ";
}

// Before an entry becomes a reservation.
std::string TakeBoundBody() {
    // held is counted before a new entry joins, so >= refuses the one that would pass the limit;
    // taken already includes it, hence >. The BEFORE trigger must return NEW, or the row would be
    // dropped without an error. The DELETE clears the login's counts older than an hour.
    return InDialect(
        std::string("DECLARE held BIGINT; taken BIGINT; BEGIN IF NOT ({bound login}) THEN RETURN "
                    "NEW; END IF; SELECT count(*) INTO held FROM identities WHERE state = "
                    "{reserved} AND db_user = SESSION_USER; IF held >= ") +
            std::to_string(kMostOpenReservations) +
            " THEN RAISE EXCEPTION 'the login % holds % reservations not settled, " +
            WithinQuotes(kTakeRefusal) + ": it may hold " + std::to_string(kMostOpenReservations) +
            " (a station voids those of its programs that died when it starts again)', "
            "SESSION_USER, held USING ERRCODE = '42501'; END IF; " +
            Counted("reserved", "taken") + "IF taken > " + std::to_string(kMostTakesPerMinute) +
            " THEN RAISE EXCEPTION 'the login % has taken % identities this minute, " +
            WithinQuotes(kTakeRefusal) + ": it may take " + std::to_string(kMostTakesPerMinute) +
            " a minute', SESSION_USER, taken USING ERRCODE = '42501'; END IF; "
            "DELETE FROM ledger_takes WHERE db_user = SESSION_USER AND minute < now() - interval "
            "'1 hour'; RETURN NEW; END",
        Dialect::Postgres);
}

// At commit, for each place a pool moved past: an entry there, or one holding the pool's MAC of
// that place (the place was passed over because the ledger holds its identity already), or the
// jump is noted, and counted against the login.
std::string JumpNotedBody() {
    // The expression has ?4 where the place goes; a trigger body has no bound parameters, so the
    // loop variable is put there instead.
    std::string mac = InDialect("{issued mac}", Dialect::Postgres);
    for (auto at = mac.find("?4"); at != std::string::npos; at = mac.find("?4", at)) {
        mac.replace(at, 2, "place");
    }
    // Moving next_index from 5 to 8 checks places 5, 6 and 7. A skipped place is noted in audit
    // whatever the login, but counted just for a bound one.
    return InDialect(
        "DECLARE p RECORD; place BIGINT; jumps BIGINT; BEGIN p := NEW; "
        "FOR place IN OLD.next_index .. NEW.next_index - 1 LOOP "
        "IF NOT EXISTS (SELECT 1 FROM identities i WHERE (i.pool = p.name AND i.pool_index = "
        "place) OR i.mac = " +
            mac +
            ") THEN "
            "INSERT INTO audit (noted_at, db_user, host, client, command, action, subject, "
            "before_value, after_value) VALUES ({audit context}, 'pool place skipped', p.name || "
            "' ' || place, NULL, {json}('next_index', NEW.next_index, 'mac', " +
            mac + ")::text); IF {bound login} THEN " + Counted("jumped", "jumps") + "IF jumps > " +
            std::to_string(kMostJumpsPerMinute) +
            " THEN RAISE EXCEPTION 'the login % moved pool % past % places this minute without "
            "taking their identities, " +
            WithinQuotes(kTakeRefusal) +
            "', SESSION_USER, p.name, jumps USING ERRCODE = '42501'; END IF; "
            "END IF; END IF; END LOOP; RETURN NULL; END",
        Dialect::Postgres);
}

}  // namespace

// Order matters: a trigger can be created only once its function exists, and identities and pools
// must be there beforehand. The partial index serves the count of open reservations in
// TakeBoundBody. The pool trigger is deferred so that, within one transaction, a pool may move on
// before the entry for its place is written.
std::vector<std::string> LedgerBoundStatements(const std::string& schema) {
    std::vector<std::string> statements = {
        "CREATE TABLE ledger_takes (db_user TEXT NOT NULL, minute TIMESTAMPTZ NOT NULL, reserved "
        "BIGINT NOT NULL DEFAULT 0, jumped BIGINT NOT NULL DEFAULT 0, PRIMARY KEY (db_user, "
        "minute))",
        InDialect("CREATE INDEX identities_reserved_by ON identities (db_user) WHERE state = "
                  "{reserved}",
                  Dialect::Postgres),
        OwnersFunction(kTakeBound, "trigger", "plpgsql", schema, TakeBoundBody()),
        KeptFromPublic(kTakeBound),
        InDialect(std::string("CREATE TRIGGER ledger_take_bound BEFORE INSERT OR UPDATE OF state "
                              "ON identities FOR EACH ROW WHEN (NEW.state = {reserved}) EXECUTE "
                              "FUNCTION ") +
                      kTakeBound,
                  Dialect::Postgres),
        OwnersFunction(kJumpNoted, "trigger", "plpgsql", schema, JumpNotedBody()),
        KeptFromPublic(kJumpNoted),
        std::string("CREATE CONSTRAINT TRIGGER ledger_jump_noted AFTER UPDATE OF next_index ON "
                    "pools DEFERRABLE INITIALLY DEFERRED FOR EACH ROW WHEN (NEW.next_index > "
                    "OLD.next_index) EXECUTE FUNCTION ") +
            kJumpNoted,
    };
    return statements;
}

}  // namespace veldmark::store
