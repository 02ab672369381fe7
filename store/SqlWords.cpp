#include "store/SqlWords.h"

#include <string_view>

#include "store/Pool.h"
#include "store/StoreRoles.h"

namespace veldmark::store {

namespace {

std::string Quoted(LedgerState state) {
    return "'" + std::string(LedgerStateText(state)) + "'";
}

// The MAC address at a pool's place, as the ledger writes it (02:56:4d:00:00:01): the pool p's
// first MAC plus the place, ?4 of the statement.
std::string IssuedMac(bool postgres) {
    const std::string hex =
        postgres ? "lpad(to_hex(p.mac_first + ?4), 12, '0')" : "printf('%012x', p.mac_first + ?4)";
    std::string mac;
    for (int pair = 0; pair < 6; ++pair) {
        mac += (pair == 0 ? "" : " || ':' || ") + std::string("substr(") + hex + ", " +
               std::to_string(1 + 2 * pair) + ", 2)";
    }
    return mac;
}

}  // namespace

std::string InDialect(std::string sql, Dialect dialect) {
    if (sql.find('{') == std::string::npos) {
        return sql;
    }
    const bool postgres = dialect == Dialect::Postgres;
    const std::pair<std::string_view, std::string> words[] = {
        {"{blob}", postgres ? "BYTEA" : "BLOB"},
        {"{int}", postgres ? "BIGINT" : "INTEGER"},
        {"{real}", postgres ? "DOUBLE PRECISION" : "REAL"},
        {"{audit id}", postgres ? "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY"
                                : "INTEGER PRIMARY KEY AUTOINCREMENT"},
        {"{login}", postgres ? "SESSION_USER" : "NULL"},
        {"{issued mac}", IssuedMac(postgres)},
        // The store's own clock, in the store's form: the server's, not the station's.
        {"{store now}", postgres ? "to_char(clock_timestamp() AT TIME ZONE 'UTC', "
                                   "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')"
                                 : "strftime('%Y-%m-%dT%H:%M:%fZ', 'now')"},
        {"{own rows}", postgres ? " AND db_user = SESSION_USER" : ""},
        // A station name another login holds, which the caller may not write under (the store's
        // owner and an engineer may): the name is n.station.
        {"{held by another}", postgres ? "n.db_user <> SESSION_USER AND {bound login}" : "0"},
        // The caller is held to a station's bounds: neither the store's owner (as whom the
        // owner's functions run: CURRENT_USER) nor an engineer, who decides for the line.
        {"{bound login}", postgres ? "NOT pg_has_role(SESSION_USER, CURRENT_USER, 'MEMBER') AND "
                                     "NOT EXISTS (SELECT 1 FROM pg_roles r WHERE r.rolname = '" +
                                         std::string(StoreRoleName(StoreRole::Engineer)) +
                                         "' AND pg_has_role(SESSION_USER, r.oid, 'MEMBER'))"
                                   : "0"},
        // An entry the caller may settle or commit: not another login's reservation.
        {"{not another's reservation}",
         postgres ? " AND (state <> {reserved} OR db_user = SESSION_USER)" : ""},
        {"{skip locked}", postgres ? " FOR UPDATE SKIP LOCKED" : ""},
        {"{json}(", postgres ? "jsonb_build_object(" : "json_object("},
        {"{audit context}",
         postgres ? "to_char(clock_timestamp() AT TIME ZONE 'UTC', "
                    "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), SESSION_USER, "
                    "convert_to(NULLIF(current_setting('veldmark.host', true), ''), 'UTF8'), "
                    "host(inet_client_addr()), NULLIF(current_setting('veldmark.command', true), "
                    "'')"
                  : "strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), veldmark_context('user'), "
                    "CAST(veldmark_context('host') AS BLOB), NULL, veldmark_context('command')"},
        {"{reserved}", Quoted(LedgerState::Reserved)},
        {"{committed}", Quoted(LedgerState::Committed)},
        {"{released}", Quoted(LedgerState::Released)},
        {"{voided}", Quoted(LedgerState::Voided)},
        {"{retired}", Quoted(LedgerState::Retired)},
    };
    for (const auto& [word, spelt] : words) {
        for (auto at = sql.find(word); at != std::string::npos; at = sql.find(word, at)) {
            sql.replace(at, word.size(), spelt);
            at += spelt.size();
        }
    }
    return sql;
}

std::string WithinQuotes(std::string_view text) {
    std::string quoted;
    for (const char c : text) {
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    }
    return quoted;
}

}  // namespace veldmark::store
