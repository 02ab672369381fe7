// One connection to a database engine, as the record store's SQL sees it: every statement is
// prepared once (its placeholders written '?') and run with its values bound, never with values
// written into its text. The store's SQL is the same for both engines but for the few words a
// Dialect names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/Result.h"

namespace veldmark::store {

// Bytes as they are: no encoding is assumed (a path, a station's name, a serial number's bytes).
struct Blob {
    std::string bytes;
    bool operator==(const Blob&) const = default;
};

// A value bound to a statement or read from a row: NULL, an integer, a number, UTF-8 text or
// bytes.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;
using SqlRow = std::vector<SqlValue>;
using SqlRows = std::vector<SqlRow>;

enum class Dialect { Sqlite, Postgres };

// What this program tells the store of itself, for the audit trail's lines: its host and command,
// and on SQLite, which has no users of its own, the system's user who runs it.
struct SessionNote {
    std::string user;
    std::string host;
    std::string command;
};

class SqlConnection {
  public:
    virtual ~SqlConnection() = default;

    virtual Dialect dialect() const = 0;

    // Runs the statement with params bound to its '?' in order; the rows it gave (none for a
    // statement that gives none). The statement is prepared on its first run and kept.
    virtual Result<SqlRows> Run(std::string_view sql, const std::vector<SqlValue>& params = {}) = 0;

    // Makes sure the connection is up, connecting again when it was lost (a server restarted).
    virtual Result<void> Connect() = 0;
    // The connection given back (the next statement connects again).
    virtual void Disconnect() = 0;
    // Whether this program may write it (connected): a reader leaves a store it may not write
    // as it is.
    virtual bool writable() const { return true; }
    // Kept for every connection from now on, the one open included.
    virtual void Note(const SessionNote& note) = 0;
    // A new login's password as the server keeps it (PostgreSQL's SCRAM hash, made here, so that
    // the password itself never reaches the server nor its logs).
    virtual Result<std::string> PasswordHash(const std::string& user, const std::string& password);
};

// Reading a row's values back.
std::int64_t AsInt(const SqlValue& value, std::int64_t otherwise = 0);
double AsDouble(const SqlValue& value);
// Text or bytes as they are; "" for NULL.
std::string AsText(const SqlValue& value);
bool IsNull(const SqlValue& value);

}  // namespace veldmark::store
