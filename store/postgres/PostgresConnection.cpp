/*
 * Runs the store's SQL on a PostgreSQL server through the function table of LoadLibPq. Run is the
 * main path: Connect makes the session or renews a broken one, Prepared turns the SQL into a named
 * server-side statement, the values go out mostly as text, and ValueOf decodes the binary rows
 * that come back. Prepared names and the session note live in the server's session, so Close
 * forgets the names and Connect tells the note again.
 */
#include "store/postgres/PostgresConnection.h"

#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "platform/TextUtil.h"
#include "store/postgres/LibPq.h"

namespace veldmark::store {

namespace {

// PostgreSQL's type numbers (pg_type.oid) of the columns the store reads.
constexpr Oid kBool = 16;
constexpr Oid kBytea = 17;
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;

// Binary results come in network byte order, whatever the machine's own: the bytes 01 02 give 258.
// The cast to an unsigned byte keeps FF from being sign-extended over the bits already gathered.
// The caller answers for size bytes being there, 8 at most.
std::uint64_t BigEndian(const char* bytes, int size) {
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
        value = value << 8 | static_cast<std::uint8_t>(bytes[i]);
    }
    return value;
}

// A value of a binary result as the store reads it.
SqlValue ValueOf(const LibPq& pq, const PGresult* result, int row, int column) {
    if (pq.getisnull(result, row, column) != 0) {
        return std::monostate{};
    }
    const char* bytes = pq.getvalue(result, row, column);
    const int size = pq.getlength(result, row, column);
    switch (pq.ftype(result, column)) {
        case kBool:
            // A boolean is given as the integer 0 or 1, so callers need no boolean kind of
            // SqlValue.
            return std::int64_t{size > 0 && bytes[0] != 0};
        case kInt2:
            // Narrowed to the column's own width first so that the sign survives the widening: FF
            // FE is 65534 unsigned, -2 as int16, and -2 as int64.
            return std::int64_t{static_cast<std::int16_t>(BigEndian(bytes, 2))};
        case kInt4:
            return std::int64_t{static_cast<std::int32_t>(BigEndian(bytes, 4))};
        case kInt8:
            return static_cast<std::int64_t>(BigEndian(bytes, 8));
        case kFloat4: {
            const auto bits = static_cast<std::uint32_t>(BigEndian(bytes, 4));
            float value = 0;
            // The bit pattern is copied, not converted: 0x3FC00000 becomes 1.5, where a cast would
            // give 1069547520.
            std::memcpy(&value, &bits, sizeof value);
            return double{value};
        }
        case kFloat8: {
            const std::uint64_t bits = BigEndian(bytes, 8);
            double value = 0;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        case kBytea:
            return Blob{std::string(bytes, static_cast<std::size_t>(size))};
        // A type not listed above, such as numeric or timestamptz, would arrive here in its binary
        // form, so a query must give such a column as text.
        default:  // text and its kin: the bytes as they are
            return std::string(bytes, static_cast<std::size_t>(size));
    }
}

// libpq ends its messages with a newline, which would break up the sentence a reason is put into.
std::string Trimmed(const char* message) {
    return platform::Trim(message != nullptr ? message : "");
}

}  // namespace

// For example "a = ? AND b = ? OR c = ?1" becomes "a = $1 AND b = $2 OR c = $1" with count 2: a
// plain ? takes the next number, while ?N leaves count alone.
std::string NumberedPlaceholders(std::string_view sql, int& count) {
    std::string numbered;
    count = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        if (sql[i] != '?') {
            numbered += sql[i];
            continue;
        }
        // ?N: the Nth value again, as SQLite reads it too.
        std::size_t digits = i + 1;
        while (digits < sql.size() && sql[digits] >= '0' && sql[digits] <= '9') {
            ++digits;
        }
        if (digits > i + 1) {
            numbered += '$' + std::string(sql.substr(i + 1, digits - i - 1));
            // Left on the last digit, since the loop's own step moves past it.
            i = digits - 1;
        } else {
            numbered += '$' + std::to_string(++count);
        }
    }
    return numbered;
}

PostgresConnection::PostgresConnection(std::string conninfo) : conninfo_(std::move(conninfo)) {}

PostgresConnection::~PostgresConnection() {
    Close();
}

// The names in statements_ mean nothing to another session, so they go with the connection; kept,
// they would make Run execute statements the new session has never prepared. Calling it again does
// nothing.
void PostgresConnection::Close() {
    statements_.clear();
    if (connection_ != nullptr) {
        pq_->finish(connection_);
        connection_ = nullptr;
    }
}

namespace {

// How long Connect keeps asking a full server. It is checked after a failed attempt, so the last
// attempt may end somewhat later.
constexpr std::chrono::seconds kFullServerPatience{60};

}  // namespace

// Where the program chose how the server is reached, not the URL: how to give the server's CA,
// or to go without.
std::string PostgresConnection::ChosenTlsHint(const std::string& reason) const {
    // Only a conninfo that ends with one of the two settings gets a hint, and only when the reason
    // speaks of the matching trouble; otherwise the reason stands alone.
    const std::string_view conninfo = conninfo_;
    if (conninfo.ends_with(kVerifiedTls) && (reason.find("SSL") != std::string::npos ||
                                             reason.find("certificate") != std::string::npos)) {
        return " (a store over the network is reached over verified TLS unless its URL says "
               "otherwise: give the server's CA in ~/.postgresql/root.crt or sslrootcert=FILE, or "
               "add sslmode=prefer for a bench on a network of its own)";
    }
    if (conninfo.ends_with(kBoundPassword) && reason.find("channel binding") != std::string::npos) {
        return " (over TLS that verifies no certificate, or none, a password is never told, only "
               "proven by SCRAM bound to TLS: give the server TLS and scram-sha-256, or its CA "
               "and sslmode=verify-full; or add channel_binding=disable for a bench on a network "
               "of its own)";
    }
    return "";
}

// Run calls this before each statement, so it must cost little when connected: status reads what
// libpq already knows and asks the server nothing. A link that dropped unnoticed therefore shows
// only when a statement fails.
Result<void> PostgresConnection::Connect() {
    if (pq_ == nullptr) {
        const auto loaded = LoadLibPq();
        if (!loaded) {
            return loaded.failure();
        }
        pq_ = *loaded;
    }
    if (connection_ != nullptr && pq_->status(connection_) == CONNECTION_OK) {
        return {};
    }
    Close();
    // The string names the database and whatever else it gives; these two come first so that
    // the string's own settings win.
    const char* keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"10", "veldmark", conninfo_.c_str(), nullptr};
    // A server whose connections are all taken (a line's stations starting their boards at
    // once) is asked again for a while: a board waits for a place rather than fail.
    std::minstd_rand jitter(
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const auto giveUp = std::chrono::steady_clock::now() + kFullServerPatience;
    for (;;) {
        // The final 1 lets libpq expand dbname as a whole connection string, rather than take it
        // as a database's name.
        connection_ = pq_->connectdbParams(keywords, values, 1);
        if (connection_ == nullptr) {
            // Null means libpq could not even allocate the connection; any other failure gives an
            // object with a bad status, which must still be finished.
            return Failure{"out of memory"};
        }
        if (pq_->status(connection_) == CONNECTION_OK) {
            break;
        }
        // Copied before Close, which frees the connection that owns the message.
        const std::string reason = Trimmed(pq_->errorMessage(connection_));
        Close();
        // Only a full server is worth another try; a wrong password or an unknown host fails at
        // once.
        if (reason.find("too many clients") == std::string::npos ||
            std::chrono::steady_clock::now() >= giveUp) {
            return Failure{platform::HidePasswords(reason) + ChosenTlsHint(reason)};
        }
        // The random wait keeps stations that were refused together from all asking again at the
        // same moment.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 200)(jitter)));
    }
    // The server's notices ("already exists, skipping") are for a person at psql, not a job.
    pq_->setNoticeProcessor(
        connection_, [](void*, const char*) {}, nullptr);
    // Times are written and read as UTC text; nothing of the session's own zone is used.
    PGresult* set = pq_->exec(connection_, "SET TIME ZONE 'UTC'");
    pq_->clear(set);
    // A session that could not be told the note is closed, or the next Connect would find it in
    // order and go on without the note.
    if (auto told = TellNote(); !told) {
        Close();
        return told;
    }
    return {};
}

void PostgresConnection::Note(const SessionNote& note) {
    // Kept first, so that Connect can tell it to whatever session comes later.
    note_ = note;
    if (connection_ != nullptr && pq_->status(connection_) == CONNECTION_OK) {
        (void)TellNote();  // a connection that failed meanwhile tells it as it connects again
    }
}

Result<void> PostgresConnection::TellNote() {
    if (note_.host.empty() && note_.command.empty()) {
        return {};
    }
    // set_config takes bound values, which SET does not, and false makes them last for the session
    // rather than the transaction. Run calls Connect again here, but the connection is already up,
    // so it returns at once.
    const auto told = Run(
        "SELECT set_config('veldmark.host', ?, false), set_config('veldmark.command', ?, false)",
        {note_.host, note_.command});
    return told ? Result<void>{} : told.failure();
}

// The hash is worked out on this side, so the plain password is not put into an SQL statement. A
// live connection is still needed to learn the method.
Result<std::string> PostgresConnection::PasswordHash(const std::string& user,
                                                     const std::string& password) {
    if (const auto connected = Connect(); !connected) {
        return connected.failure();
    }
    // The server's own choice of method (password_encryption), asked of it by libpq.
    char* hash = pq_->encryptPasswordConn(connection_, password.c_str(), user.c_str(), nullptr);
    if (hash == nullptr) {
        return Failure{Trimmed(pq_->errorMessage(connection_))};
    }
    std::string kept(hash);
    // Memory libpq allocated must go back through its own function, as its heap may not be the
    // program's.
    pq_->freemem(hash);
    return kept;
}

// Needs an open connection. The key is the SQL as the caller wrote it, with its ? marks, so a
// repeated statement is neither renumbered nor prepared again.
Result<std::string> PostgresConnection::Prepared(std::string_view sql, int parameters) {
    if (const auto found = statements_.find(sql); found != statements_.end()) {
        return found->second;
    }
    int count = 0;
    const std::string numbered = NumberedPlaceholders(sql, count);
    // Names stay unique because entries leave the map only all together, in Close: the first is
    // veldmark_1, the next veldmark_2.
    const std::string name = "veldmark_" + std::to_string(statements_.size() + 1);
    PGresult* result =
        pq_->prepare(connection_, name.c_str(), numbered.c_str(), parameters, nullptr);
    const bool ok = pq_->resultStatus(result) == PGRES_COMMAND_OK;
    const std::string reason = ok ? "" : Trimmed(pq_->resultErrorMessage(result));
    pq_->clear(result);
    if (!ok) {
        return Failure{reason};
    }
    statements_.emplace(std::string(sql), name);
    return name;
}

// Nothing is retried here: when the connection is lost the caller gets the failure, and the next
// call connects anew.
Result<SqlRows> PostgresConnection::Run(std::string_view sql, const std::vector<SqlValue>& params) {
    if (const auto connected = Connect(); !connected) {
        return connected.failure();
    }
    const auto name = Prepared(sql, static_cast<int>(params.size()));
    if (!name) {
        if (pq_->status(connection_) != CONNECTION_OK) {
            Close();  // connected afresh at the next statement
        }
        return name.failure();
    }
    // texts owns the bytes that values points to. It gets its full size at once, because growing
    // it later could move short strings and leave those pointers dangling.
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    std::vector<int> lengths(params.size(), 0);
    std::vector<int> formats(params.size(), 0);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const SqlValue& value = params[i];
        if (const auto* number = std::get_if<std::int64_t>(&value)) {
            texts[i] = std::to_string(*number);
        } else if (const auto* real = std::get_if<double>(&value)) {
            char text[40];
            // 17 significant digits bring any finite double back exactly: 0.1 goes as
            // 0.10000000000000001. The longest such text has 24 characters, well within the
            // buffer.
            std::snprintf(text, sizeof text, "%.17g", *real);
            texts[i] = text;
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            texts[i] = *text;
        } else if (const auto* bytes = std::get_if<Blob>(&value)) {
            texts[i] = bytes->bytes;
            formats[i] = 1;  // bytes as they are, never read as text
        } else {
            // The pointer stays null, which libpq sends as NULL; an empty string has a pointer
            // that is not null, so the two stay distinct.
            continue;  // NULL
        }
        values[i] = texts[i].data();
        lengths[i] = static_cast<int>(texts[i].size());
    }
    // The final 1 asks for all columns in binary, the form ValueOf decodes.
    PGresult* result =
        pq_->execPrepared(connection_, name->c_str(), static_cast<int>(params.size()),
                          values.data(), lengths.data(), formats.data(), 1);
    const ExecStatusType status = pq_->resultStatus(result);
    // A statement that returns no rows by nature ends in COMMAND_OK; a query ends in TUPLES_OK
    // even when it finds none.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const std::string reason = Trimmed(pq_->resultErrorMessage(result));
        pq_->clear(result);
        if (pq_->status(connection_) != CONNECTION_OK) {
            Close();
        }
        return Failure{reason};
    }
    SqlRows rows;
    const int count = pq_->ntuples(result);
    const int columns = pq_->nfields(result);
    rows.reserve(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) {
        SqlRow values;
        values.reserve(static_cast<std::size_t>(columns));
        for (int column = 0; column < columns; ++column) {
            values.push_back(ValueOf(*pq_, result, row, column));
        }
        rows.push_back(std::move(values));
    }
    // ValueOf has copied the bytes out, so the rows do not depend on the result freed here.
    pq_->clear(result);
    return rows;
}

}  // namespace veldmark::store
