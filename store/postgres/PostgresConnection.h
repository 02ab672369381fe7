// The PostgreSQL engine, through libpq: a line's stations share one server. The connection
// string is libpq's own (a postgresql:// URL, or key=value words), so its password file, service
// file and environment give what the string leaves out.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "store/SqlConnection.h"

struct pg_conn;

namespace veldmark::store {

struct LibPq;

// What a store URL that reaches its server over the network and names no TLS of its own is given
// (ParseStoreUrl): the server's certificate verified, its name matched, or no connection.
inline constexpr std::string_view kVerifiedTls = "sslmode=verify-full";
// What one that names TLS that verifies no certificate, or none, is given: its password never
// told, only proven (SCRAM bound to the TLS channel), or no connection.
inline constexpr std::string_view kBoundPassword = "channel_binding=require";

class PostgresConnection final : public SqlConnection {
  public:
    explicit PostgresConnection(std::string conninfo);
    ~PostgresConnection() override;
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    Dialect dialect() const override { return Dialect::Postgres; }
    Result<SqlRows> Run(std::string_view sql, const std::vector<SqlValue>& params) override;
    Result<void> Connect() override;
    void Disconnect() override { Close(); }
    void Note(const SessionNote& note) override;
    Result<std::string> PasswordHash(const std::string& user, const std::string& password) override;

  private:
    void Close();
    // The note as the session's settings, which the audit trail's triggers read.
    Result<void> TellNote();
    Result<std::string> Prepared(std::string_view sql, int parameters);
    // What a failed connection's reason is told besides, where the program chose its TLS.
    std::string ChosenTlsHint(const std::string& reason) const;

    std::string conninfo_;
    const LibPq* pq_ = nullptr;  // loaded at the first connection
    pg_conn* connection_ = nullptr;
    std::map<std::string, std::string, std::less<>> statements_;  // SQL to its prepared name
    SessionNote note_;
};

// The '?' placeholders as PostgreSQL numbers them: $1, $2, ... (none stands in a literal of the
// store's SQL); ?N, the Nth value again, as $N. count: the values the statement takes.
std::string NumberedPlaceholders(std::string_view sql, int& count);

}  // namespace veldmark::store
