/*
 * Keeps the ledger's writes as constants, each a statement with its PostgreSQL function's argument
 * and result types, and turns one into what a dialect runs. LedgerStatement gives SQLite the
 * statement itself and PostgreSQL a call; LedgerFunction makes the function that call reaches,
 * both naming it through FunctionName. In each statement the plain ? come before the numbered
 * ones, which only use again a value already bound, so the arguments follow the plain ? in order.
 */
#include "store/LedgerWrites.h"

#include "store/OwnersFunctions.h"
#include "store/SqlWords.h"
#include "store/postgres/PostgresConnection.h"

namespace veldmark::store {

namespace ledger {

// The tag's columns, in TagValues' order (IdentityLedger.cpp).
#define VELDMARK_TAG_TYPES "text, bytea, bytea, bigint, text, bigint"

// The entry's serial number, ?1, is within pool p's.
#define VELDMARK_SERIAL_IN_POOL \
    " AND (p.serial_low IS NULL OR ?1 BETWEEN p.serial_low AND p.serial_high)"

// The tag's station is not another login's: ?N.
#define VELDMARK_STATION_OURS(N) \
    " AND NOT EXISTS (SELECT 1 FROM station_names n WHERE {held by another} AND n.station = " N ")"

// The state is tested again outside the subquery: if another transaction took the chosen identity
// in the meantime, no row is updated and nothing is returned. ?2 is the station.
const LedgerWrite kTakeReleased{
    12, "take_released", VELDMARK_TAG_TYPES ", text, text", "SETOF bigint",
    "UPDATE identities SET state = {reserved}, job_id = ?, station = ?, host = ?, process_id = ?, "
    "process_start = ?, board = ?, changed_at = ?, db_user = {login} WHERE serial_hex = (SELECT "
    "r.serial_hex FROM identities r WHERE r.pool = ? AND r.state = {released} AND NOT EXISTS "
    "(SELECT 1 FROM job_identities s WHERE (s.serial_hex = r.serial_hex AND s.serial_valid = 1) "
    "OR (s.mac = r.mac AND s.mac_valid = 1)) ORDER BY r.pool_index LIMIT 1{skip locked}) AND "
    "state = {released}" VELDMARK_STATION_OURS("?2") " RETURNING pool_index"};

// Returns next_index after the step, so the place moved past is one less: from 5 in a pool of 10
// it returns 6, and the place is 5. At next_index = size no row comes back.
const LedgerWrite kAdvancePool{
    7, "advance_pool", "text", "SETOF bigint",
    "UPDATE pools SET next_index = next_index + 1 WHERE name = ? AND next_index < size RETURNING "
    "next_index"};

// Needs kAdvancePool first: place 5 passes ?4 < p.next_index only once next_index is 6 or more.
// The serial number and MAC are looked for in the entries of every pool, the place in this pool's
// alone.
const LedgerWrite kReserveNew{
    12, "reserve_new", "text, text, text, bigint, " VELDMARK_TAG_TYPES ", text", "SETOF bigint",
    "INSERT INTO identities (serial_hex, mac, pool, pool_index, state, job_id, station, host, "
    "process_id, process_start, board, changed_at, db_user) SELECT ?, ?, ?, ?, {reserved}, ?, ?, "
    "?, ?, ?, ?, ?, {login} WHERE NOT EXISTS (SELECT 1 FROM identities WHERE serial_hex = ?1 OR "
    "mac = ?2 OR (pool = ?3 AND pool_index = ?4)) AND EXISTS (SELECT 1 FROM pools p WHERE "
    "p.name = ?3 AND ?4 >= 0 AND ?4 < p.next_index AND ?2 = {issued mac}" VELDMARK_SERIAL_IN_POOL
    ")" VELDMARK_STATION_OURS("?6") " RETURNING pool_index"};

// Matches only a row still reserved, so settling an entry a second time changes nothing. The
// process columns and db_user keep what the reservation wrote.
const LedgerWrite kSettle{
    12, "settle", "text, text, bytea, bytea, bigint, text, text", "void",
    "UPDATE identities SET state = ?, job_id = ?, station = ?, host = ?, board = ?, changed_at = ? "
    "WHERE serial_hex = ? AND state = {reserved} AND ?1 IN ({committed}, {released}, "
    "{voided}){own rows}" VELDMARK_STATION_OURS("?3")};

const LedgerWrite kVoidGone{
    7, "void_gone", "text, text", "void",
    "UPDATE identities SET state = {voided}, changed_at = ? WHERE serial_hex = ? AND state = "
    "{reserved}{own rows}"};

// The serial number and MAC must stand in the same entry; halves held by two entries match
// neither.
const LedgerWrite kCommitSeen{
    12, "commit_seen", VELDMARK_TAG_TYPES ", text, text, text", "void",
    "UPDATE identities SET state = {committed}, job_id = ?, station = ?, host = ?, process_id = ?, "
    "process_start = ?, board = ?, changed_at = ?, db_user = {login} WHERE serial_hex = ? AND mac "
    "= ? AND state NOT IN ({committed}, {retired}){not another's "
    "reservation}" VELDMARK_STATION_OURS("?2")};

const LedgerWrite kVoidReleased{
    7, "void_released", "text, text", "void",
    "UPDATE identities SET state = {voided}, changed_at = ? WHERE serial_hex = ? AND state = "
    "{released}"};

// Leaves pool_index null, the mark by which PoolStatuses finds entries from outside a pool. With
// serial_low set, either half within the pool's range is enough. A clash with an entry already
// there returns no row.
const LedgerWrite kEnterFound{
    12, "enter_found", "text, text, text, " VELDMARK_TAG_TYPES ", text, bytea", "SETOF text",
    "INSERT INTO identities (serial_hex, mac, pool, state, job_id, station, host, process_id, "
    "process_start, board, changed_at, reason, db_user) SELECT ?, ?, ?, {committed}, ?, ?, ?, ?, "
    "?, ?, ?, ?, {login} FROM pools p WHERE p.name = ?3 AND (p.serial_low IS NULL OR ?1 BETWEEN "
    "p.serial_low AND p.serial_high OR ?2 BETWEEN p.mac_low AND p.mac_high)" VELDMARK_STATION_OURS(
        "?5") " ON CONFLICT DO NOTHING RETURNING state"};

// RETURNING sees issued_on as updated, so the subquery supplies the earlier value. With A noted, a
// call with B returns A, and a second call with B matches no row. NULL needs its own test, as NULL
// <> ?1 is never true.
const LedgerWrite kNoteHistory{
    11, "note_history", "text, text", "SETOF text",
    "UPDATE pools SET issued_on = ? FROM (SELECT name AS pool, issued_on AS before FROM pools "
    "WHERE name = ?) AS earlier WHERE pools.name = earlier.pool AND (pools.issued_on IS NULL OR "
    "pools.issued_on <> ?1) RETURNING COALESCE(earlier.before, '')"};

const LedgerWrite kVoidUnsettled{
    8, "void_unsettled", "text, bytea, text", "void",
    "UPDATE identities SET state = {voided}, changed_at = ?, reason = ? WHERE pool = ? AND state "
    "IN ({reserved}, {released})"};

const LedgerWrite kEnterVoided{
    12, "enter_voided", "text, text, text, bigint, text, bytea", "SETOF bigint",
    "INSERT INTO identities (serial_hex, mac, pool, pool_index, state, changed_at, reason, "
    "db_user) SELECT ?, ?, ?, ?, {voided}, ?, ?, {login} WHERE NOT EXISTS (SELECT 1 FROM "
    "identities WHERE serial_hex = ?1 OR mac = ?2 OR (pool = ?3 AND pool_index = ?4)) AND EXISTS "
    "(SELECT 1 FROM pools p WHERE p.name = ?3 AND ?4 >= 0 AND ?4 < p.next_index AND ?2 = {issued "
    "mac}" VELDMARK_SERIAL_IN_POOL ") RETURNING pool_index"};

#undef VELDMARK_STATION_OURS
#undef VELDMARK_SERIAL_IN_POOL
#undef VELDMARK_TAG_TYPES

}  // namespace ledger

namespace {

constexpr const LedgerWrite* kLedgerWrites[] = {
    &ledger::kTakeReleased, &ledger::kAdvancePool,   &ledger::kReserveNew,   &ledger::kSettle,
    &ledger::kVoidGone,     &ledger::kCommitSeen,    &ledger::kVoidReleased, &ledger::kEnterFound,
    &ledger::kNoteHistory,  &ledger::kVoidUnsettled, &ledger::kEnterVoided};

std::string FunctionName(const LedgerWrite& write) {
    return std::string("veldmark_ledger_") + write.name;
}

}  // namespace

std::span<const LedgerWrite* const> LedgerWrites() {
    return kLedgerWrites;
}

std::string LedgerStatement(const LedgerWrite& write, Dialect dialect) {
    if (dialect == Dialect::Sqlite) {
        return InDialect(write.sql, dialect);
    }
    // Only the count is wanted here. kAdvancePool has one value, which gives SELECT * FROM
    // veldmark_ledger_advance_pool(?). A function returning void still yields one row, whether or
    // not its statement changed anything.
    int count = 0;
    NumberedPlaceholders(write.sql, count);
    std::string call = "SELECT * FROM " + FunctionName(write) + "(";
    for (int i = 0; i < count; ++i) {
        call += i == 0 ? "?" : ", ?";
    }
    return call + ")";
}

std::string LedgerFunctionSignature(const LedgerWrite& write) {
    return FunctionName(write) + "(" + write.arguments + ")";
}

std::string LedgerFunction(const LedgerWrite& write, const std::string& schema) {
    int count = 0;
    const std::string body = NumberedPlaceholders(InDialect(write.sql, Dialect::Postgres), count);
    return OwnersFunction(LedgerFunctionSignature(write), write.returns, "sql", schema, body);
}

}  // namespace veldmark::store
