/*
 * Runs the store's SQL on one SQLite file. Run opens the file through Connect when it is not open
 * yet, takes a compiled statement from the cache that Prepared fills, binds the values, and copies
 * out the rows. Connect also registers the SQL functions the schema's triggers call, one of which
 * reads this object's note_ directly. Cached statements belong to the open database, so Close
 * finalizes them before closing it.
 */
#include "store/sqlite/SqliteConnection.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/File.h"
#include "platform/Paths.h"

namespace veldmark::store {

namespace {

// How long a statement waits for another connection's write (another program of the station,
// or another board's job) before it fails.
constexpr int kBusyMilliseconds = 10000;

// The schema's triggers call these, as PostgreSQL's call functions of the schema of the same
// names: veldmark_context('user' | 'host' | 'command'), what this program said of itself for
// the audit trail; veldmark_text(bytes), the bytes as text.
void ContextFunction(sqlite3_context* context, int count, sqlite3_value** values) {
    // The pointer given at registration is to the connection's own note_, so a changed note shows
    // at the next call.
    const auto* note = static_cast<const SessionNote*>(sqlite3_user_data(context));
    const auto* asked = count == 1 ? sqlite3_value_text(values[0]) : nullptr;
    const std::string key = asked != nullptr ? reinterpret_cast<const char*>(asked) : "";
    const std::string* value = key == "user"      ? &note->user
                               : key == "host"    ? &note->host
                               : key == "command" ? &note->command
                                                  : nullptr;
    // An unknown key, a NULL argument and a part of the note left empty all give NULL, so the
    // triggers need not tell an empty text from nothing said.
    if (value == nullptr || value->empty()) {
        sqlite3_result_null(context);
        return;
    }
    // SQLITE_TRANSIENT has SQLite take its own copy, since the note may change while the result is
    // in use.
    sqlite3_result_text(context, value->data(), static_cast<int>(value->size()), SQLITE_TRANSIENT);
}

// NULL stays NULL, but a blob of no bytes becomes an empty text: SQLite gives a null pointer for
// it, and passing that on would make the result NULL.
void TextFunction(sqlite3_context* context, int count, sqlite3_value** values) {
    if (count != 1 || sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* bytes = static_cast<const char*>(sqlite3_value_blob(values[0]));
    const int size = sqlite3_value_bytes(values[0]);
    sqlite3_result_text(context, bytes != nullptr ? bytes : "", size, SQLITE_TRANSIENT);
}

// SQLite's words for a write that failed, with the file and what the system said of it where it
// is a full disk or a file no one may write ("disk I/O error" alone says neither).
std::string WhyFailed(sqlite3* db, const std::string& path, int code) {
    // Without a handle, which is so when SQLite could not allocate one, only the code's general
    // text is left.
    const std::string said = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    // The low byte of an extended code is its primary code: SQLITE_READONLY_DBMOVED, 1032, gives
    // 8, which is SQLITE_READONLY.
    const int primary = code & 0xFF;
    const platform::WriteRefusal refusal = db != nullptr
                                               ? platform::WriteRefusalOf(sqlite3_system_errno(db))
                                               : platform::WriteRefusal::None;
    // Either sign is enough: SQLite may report a plain I/O error while the system's own error
    // number tells of the full disk.
    if (primary == SQLITE_FULL || refusal == platform::WriteRefusal::NoRoom) {
        return "no room to write " + path + ": its disk is full (" + said + ")";
    }
    if (primary == SQLITE_READONLY || refusal == platform::WriteRefusal::NotWritable) {
        return path + " may not be written (" + said + ")";
    }
    return said;
}

}  // namespace

// Touches no file; the first Connect does, so a wrong path is reported there.
SqliteConnection::SqliteConnection(std::string path, bool makeFolders, Access access)
    : path_(std::move(path)), makeFolders_(makeFolders), access_(access) {}

SqliteConnection::~SqliteConnection() {
    Close();
}

void SqliteConnection::Close() {
    // sqlite3_close refuses to close a database that still has unfinalized statements, so they go
    // first.
    for (auto& [sql, statement] : statements_) {
        sqlite3_finalize(statement);
    }
    statements_.clear();
    if (db_ != nullptr) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

Result<void> SqliteConnection::Connect() {
    if (db_ != nullptr) {
        return {};
    }
    const std::filesystem::path file = platform::PathFromUtf8(path_);
    if (access_ == Access::Existing) {
        std::error_code error;
        const auto status = std::filesystem::status(file, error);
        // Checked beforehand to give a plain reason; a folder at that path is refused as well.
        if (error || !std::filesystem::is_regular_file(status)) {
            return Failure{"no record store at " + path_};
        }
        // A file no one may write (read-only on Windows) is read as it is, even by root.
        using std::filesystem::perms;
        // Read-only means that none of the three write bits is set: mode 0444 is, 0644 is not.
        // Whether this user may write is left for SQLite to find out.
        readOnly_ = (status.permissions() & (perms::owner_write | perms::group_write |
                                             perms::others_write)) == perms::none;
    }
    const bool readOnly = readOnly_;
    if (access_ == Access::ReadWrite && makeFolders_ && file.has_parent_path()) {
        std::error_code ignored;
        // An error here may be ignored, because the open that follows fails if the folder is not
        // there and gives the reason.
        std::filesystem::create_directories(file.parent_path(), ignored);
    }
    sqlite3* db = nullptr;
    // Without the CREATE flag, a store that vanishes after the check above is an error rather than
    // a new empty file. FULLMUTEX lets threads share the connection, and EXRESCODE yields the
    // extended codes that WhyFailed reduces.
    const int opened = sqlite3_open_v2(
        path_.c_str(), &db,
        (readOnly                      ? SQLITE_OPEN_READONLY
         : access_ == Access::Existing ? SQLITE_OPEN_READWRITE
                                       : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
            SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_EXRESCODE,
        nullptr);
    if (opened != SQLITE_OK) {
        // SQLite mostly gives a handle even when the open fails; it holds the message, so it is
        // read first and then closed. Closing a null one does nothing.
        const std::string reason = WhyFailed(db, path_, opened);
        sqlite3_close(db);
        return Failure{reason};
    }
    db_ = db;
    sqlite3_busy_timeout(db_, kBusyMilliseconds);
    sqlite3_create_function_v2(db_, "veldmark_context", 1, SQLITE_UTF8, &note_, ContextFunction,
                               nullptr, nullptr, nullptr);
    // Only this function is marked deterministic, as its result depends on its argument alone;
    // veldmark_context can answer differently when the note changes.
    sqlite3_create_function_v2(db_, "veldmark_text", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               TextFunction, nullptr, nullptr, nullptr);
    // WAL: a station's readers (history) never wait for its writers; FULL: a committed row is
    // on the disk, as the JSON-lines record is after its fsync.
    // A reader changes nothing of the file, its journal mode included.
    const std::vector<const char*> pragmas =
        readOnly ? std::vector<const char*>{}
                 : std::vector<const char*>{"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
                                            "PRAGMA foreign_keys=ON"};
    // The WAL mode stays with the file, but synchronous and foreign_keys hold for one connection,
    // so they are set at each opening.
    for (const char* pragma : pragmas) {
        char* error = nullptr;
        if (const int code = sqlite3_exec(db_, pragma, nullptr, nullptr, &error);
            code != SQLITE_OK) {
            // The reason is read before Close, which takes away the handle it comes from.
            const std::string reason = WhyFailed(db_, path_, code);
            sqlite3_free(error);
            Close();
            return Failure{reason};
        }
    }
    return {};
}

// Needs an open db_. The statement returned belongs to statements_ and lasts until Close, so
// callers must not finalize it. SQLite reads ? and ?N itself, so the SQL goes in unchanged.
Result<sqlite3_stmt*> SqliteConnection::Prepared(std::string_view sql) {
    if (const auto found = statements_.find(sql); found != statements_.end()) {
        return found->second;
    }
    sqlite3_stmt* statement = nullptr;
    // The length is passed because a string_view need not end in a null. Only the first statement
    // in sql is compiled, so a caller gives one at a time.
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK) {
        return Failure{sqlite3_errmsg(db_)};
    }
    statements_.emplace(std::string(sql), statement);
    return statement;
}

Result<SqlRows> SqliteConnection::Run(std::string_view sql, const std::vector<SqlValue>& params) {
    if (const auto connected = Connect(); !connected) {
        return connected.failure();
    }
    const auto prepared = Prepared(sql);
    if (!prepared) {
        return prepared.failure();
    }
    sqlite3_stmt* statement = *prepared;
    // A cached statement may still hold its last run. It must be reset before SQLite accepts new
    // values, and the cleared bindings make a parameter not given NULL instead of its earlier
    // value.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    for (std::size_t i = 0; i < params.size(); ++i) {
        // SQLite counts parameters from 1, so params[0] goes to the first.
        const int at = static_cast<int>(i + 1);
        const SqlValue& value = params[i];
        if (const auto* number = std::get_if<std::int64_t>(&value)) {
            sqlite3_bind_int64(statement, at, *number);
        } else if (const auto* real = std::get_if<double>(&value)) {
            sqlite3_bind_double(statement, at, *real);
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            // SQLite copies the text, since the cached statement keeps its bindings after params
            // is gone.
            sqlite3_bind_text(statement, at, text->data(), static_cast<int>(text->size()),
                              SQLITE_TRANSIENT);
        } else if (const auto* bytes = std::get_if<Blob>(&value)) {
            sqlite3_bind_blob(statement, at, bytes->bytes.data(),
                              static_cast<int>(bytes->bytes.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(statement, at);
        }
    }
    SqlRows rows;
    for (;;) {
        // A write normally does all its work in the first step and returns SQLITE_DONE at once,
        // leaving rows empty.
        const int step = sqlite3_step(statement);
        if (step == SQLITE_DONE) {
            break;
        }
        if (step != SQLITE_ROW) {
            const std::string reason = WhyFailed(db_, path_, step);
            // The reset ends the failed run, so that the cached statement does not stay half-way
            // through; the reason was taken before it.
            sqlite3_reset(statement);
            return Failure{reason};
        }
        SqlRow row;
        const int columns = sqlite3_column_count(statement);
        for (int column = 0; column < columns; ++column) {
            // SQLite types each value, not each column, so the kind is asked anew for every row.
            switch (sqlite3_column_type(statement, column)) {
                case SQLITE_INTEGER:
                    row.emplace_back(std::int64_t{sqlite3_column_int64(statement, column)});
                    break;
                case SQLITE_FLOAT:
                    row.emplace_back(sqlite3_column_double(statement, column));
                    break;
                case SQLITE_TEXT:
                    // Copied at once, because the pointer holds only until the next step; the size
                    // is asked after the text, as SQLite advises.
                    row.emplace_back(std::string(
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                        static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
                    break;
                case SQLITE_BLOB: {
                    const auto* data =
                        static_cast<const char*>(sqlite3_column_blob(statement, column));
                    const auto size =
                        static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
                    // A blob of no bytes comes as a null pointer, yet it must stay an empty Blob
                    // and not turn into NULL.
                    row.emplace_back(Blob{data != nullptr ? std::string(data, size) : ""});
                    break;
                }
                default:
                    row.emplace_back(std::monostate{});
            }
        }
        rows.push_back(std::move(row));
    }
    // The statement stays compiled for the next call, and the rows are copies, so the caller may
    // keep them while running others.
    sqlite3_reset(statement);
    return rows;
}

}  // namespace veldmark::store
