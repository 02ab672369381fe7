// The SQLite engine: one database file, opened in WAL mode so a reader never waits for a
// writer, each commit on the disk before it returns.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "store/SqlConnection.h"

struct sqlite3;
struct sqlite3_stmt;

namespace veldmark::store {

class SqliteConnection final : public SqlConnection {
  public:
    // path: the database file, made (with its folder, when makeFolders) where missing; or, for
    // a reader (Existing), never made, and opened read-only where the file may not be written.
    enum class Access { ReadWrite, Existing };
    SqliteConnection(std::string path, bool makeFolders, Access access = Access::ReadWrite);
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    Dialect dialect() const override { return Dialect::Sqlite; }
    Result<SqlRows> Run(std::string_view sql, const std::vector<SqlValue>& params) override;
    Result<void> Connect() override;
    void Disconnect() override { Close(); }
    bool writable() const override { return !readOnly_; }
    void Note(const SessionNote& note) override { note_ = note; }

  private:
    void Close();
    Result<sqlite3_stmt*> Prepared(std::string_view sql);

    std::string path_;
    bool makeFolders_;
    Access access_;
    bool readOnly_ = false;
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*, std::less<>> statements_;
    SessionNote note_;
};

}  // namespace veldmark::store
