// The audit trail: what an engineer decides for the whole line, noted as it changes, with who
// changed it (the database user, the host and command the program said, the client's address)
// and what it was before and after: every pool added, changed or removed, every recipe added (or
// changed, or removed, by hand), every identity retired (rework: provision --replace) or voided,
// and every role and login made. Triggers of the schema write it, whoever makes the change and
// however; nothing changes or removes a line of it once written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/SqlConnection.h"

namespace veldmark::store {

struct AuditEntry {
    std::int64_t id = 0;
    std::string at;  // UTC, as the store's times
    std::string user;
    std::string host;
    std::string client;  // the client's address (PostgreSQL, over the network)
    std::string command;
    std::string action;  // "pool added", "recipe added", "identity retired", "login made", ...
    std::string subject;
    std::string before;  // JSON objects, or empty
    std::string after;
    // Whether the server itself wrote the time, the login and the client's address (PostgreSQL):
    // the host and the command are what the program said, which a login may set as it likes.
    // On SQLite every field is the program's own word.
    bool serverVouches = false;
};

struct AuditQuery {
    std::optional<std::string> since;  // UTC, inclusive
    std::optional<std::string> until;  // UTC, exclusive
    std::int64_t limit = 0;            // 0: every line
    std::int64_t offset = 0;
};

// The statements that make the trail, its triggers and its guard, for the dialect (in the
// schema named, quoted, on PostgreSQL), written with the words of SqlWords.h as every schema
// step's are.
std::vector<std::string> AuditTrailStatements(Dialect dialect, const std::string& schema);

// On PostgreSQL, the ledger's entries changed by hand (SQL of a login's own, not the ledger's
// functions, which run as the store's owner) are noted too: "identity changed by hand", with the
// entry before and after. The engineers' retiring, noted as "identity retired", is not noted
// twice; the owner's own changes are its own, as ever. The helper that notes them, which the
// engineers are granted.
inline constexpr const char* kHandChangeNote = "veldmark_audit_identity_by_hand(text, text, text)";
std::vector<std::string> HandChangeStatements(const std::string& schema);

// Every identity voided, whoever voids it: "identity voided", with the entry before and after;
// every label printed again: "label printed again", with the job and where it went.
std::vector<std::string> LaterAuditStatements(Dialect dialect, const std::string& schema);

// The note that setting up roles and logins makes itself (the owner's own, through no trigger):
// its statement, whose '?' are the action, subject, before and after.
std::string AuditNoteStatement(Dialect dialect);

}  // namespace veldmark::store
