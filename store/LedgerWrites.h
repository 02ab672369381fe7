// The identity ledger's writes that a station makes: taking an identity, settling it, and telling
// the ledger what a board carries. Each is one statement, written once. SQLite runs it as it is;
// on PostgreSQL the schema holds it as a function that runs it as the store's owner (SECURITY
// DEFINER, its search_path fixed), so that a station's login, which may not write the ledger's
// tables, writes the ledger through these alone, each with the checks its statement carries.
// A change to a statement here needs a schema step that makes its function again.
#pragma once

#include <span>
#include <string>

#include "store/SqlConnection.h"

namespace veldmark::store {

struct LedgerWrite {
    int schema;             // the schema version whose step made its function
    const char* name;       // its function is veldmark_ledger_<name>
    const char* arguments;  // the PostgreSQL types of the statement's '?', in order
    const char* returns;    // what its function gives back
    const char* sql;        // the statement, with the words of SqlWords.h
};

namespace ledger {

// A released identity of the pool (its write never began: no board has it) taken for the tag:
// its place in the pool, if there was one. One a job saw on a board all the same (released by
// hand) is never taken. ?: the tag (job, station, host, process id and start,
// board), the time, the pool.
extern const LedgerWrite kTakeReleased;
// The pool's next place never issued, moved past: next_index after it, if the pool has room.
extern const LedgerWrite kAdvancePool;
// The identity at a place the pool has issued, reserved for the tag, unless the ledger holds its
// serial number or MAC already (retired from elsewhere, found on a board), or that place: its
// place when taken. Its MAC must be the pool's at that place.
extern const LedgerWrite kReserveNew;
// A reservation of this login's settled: committed, released or voided, and no other state.
extern const LedgerWrite kSettle;
// A reservation of this login's voided: its program has gone (whether its write began is not
// known).
extern const LedgerWrite kVoidGone;
// The entry that holds the serial number and MAC a board was found carrying, not committed nor
// retired: committed to that board.
extern const LedgerWrite kCommitSeen;
// A released entry, half of which a board carries: never issued again.
extern const LedgerWrite kVoidReleased;
// An identity found on a board, new to the ledger (or the half of it no entry holds): entered,
// committed to that board; its state when entered.
extern const LedgerWrite kEnterFound;
// The server history the pool issues on now noted, where it had noted another: the one it had
// ('' for none), once, as the first of several callers at once alone gets it. ?: the history,
// the pool, the history.
extern const LedgerWrite kNoteHistory;
// The pool's reserved and released entries voided, with the reason: on a server that lost what
// another passed on, any of them may be on a board. ?: the time, the reason, the pool.
extern const LedgerWrite kVoidUnsettled;
// The identity at a place the pool has issued entered voided, with the reason, unless the ledger
// holds its serial number or MAC: its place when entered.
extern const LedgerWrite kEnterVoided;

}  // namespace ledger

// Every write above, for the schema that makes their functions (each step those of its version)
// and the roles granted them.
std::span<const LedgerWrite* const> LedgerWrites();

// What runs write on the dialect: its statement (SQLite), or a call of its function.
std::string LedgerStatement(const LedgerWrite& write, Dialect dialect);

// The statement that makes write's function (OwnersFunctions.h), in the schema named.
std::string LedgerFunction(const LedgerWrite& write, const std::string& schema);
// The function's name and arguments, as GRANT names it.
std::string LedgerFunctionSignature(const LedgerWrite& write);

}  // namespace veldmark::store
