// The few words of the store's SQL that each engine spells its own way, written in braces in the
// statements and spelt out for the engine that runs them:
//   {blob}, {int}, {real}   column types (BYTEA or BLOB, BIGINT or INTEGER, DOUBLE PRECISION or
//                           REAL)
//   {audit id}              the audit trail's own numbering, which nobody writes
//   {login}                 the database user this session logged in as (NULL on SQLite, which
//                           has no users)
//   {own rows}              " AND" the rows this database user wrote (nothing on SQLite)
//   {skip locked}           a row another transaction holds is passed over (PostgreSQL only)
//   {held by another}       station name n.station belongs to another login, not the caller's to
//                           write under (the store's owner and an engineer write under any; never
//                           on SQLite). Within the owner's functions only (CURRENT_USER)
//   {bound login}           the caller is neither the store's owner nor an engineer (never on
//                           SQLite). Within the owner's functions only
//   {not another's reservation}
//                           " AND" the entry is not another database user's reservation (nothing
//                           on SQLite)
//   {reserved}, {committed}, {released}, {voided}, {retired}
//                           a ledger state, quoted
//   {json}(                 a JSON object of keys and values, as text ({json}('k', v, ...))
//   {issued mac}            the MAC address at pool p's place ?4 (p.mac_first + ?4, as text)
//   {audit context}         what the audit trail notes of every change: when (UTC, as the
//                           store's times), who (the database user; on SQLite, the system's),
//                           the host and command the program said, and on PostgreSQL the client's
//                           address
#pragma once

#include <string>
#include <string_view>

#include "store/SqlConnection.h"

namespace veldmark::store {

std::string InDialect(std::string sql, Dialect dialect);

// A text as it stands within an SQL string's quotes: each ' doubled.
std::string WithinQuotes(std::string_view text);

}  // namespace veldmark::store
