/*
 * Turns a store URL into an engine, a target to open and a text fit for messages, then builds the
 * matching connection inside a RecordStore. Parsing checks as much as it can without connecting: a
 * SQLite path must not be empty, and a PostgreSQL URL is passed through libpq's own parser. The
 * target keeps the password libpq needs, so messages must use the shown text instead.
 */
#include "store/StoreLocation.h"

#include <algorithm>

#include "platform/Paths.h"
#include "platform/TextUtil.h"
#include "store/postgres/LibPq.h"
#include "store/postgres/PostgresConnection.h"
#include "store/sqlite/SqliteConnection.h"

namespace veldmark::store {

namespace {

constexpr std::string_view kSqlite = "sqlite:";

// What libpq makes of a connection string: nothing, or why it cannot take it.
std::string ConninfoProblem(const std::string& conninfo) {
    // The check needs libpq itself, so a PostgreSQL URL is already refused at parsing on a machine
    // that cannot load the library.
    const auto pq = LoadLibPq();
    if (!pq) {
        return pq.reason();
    }
    char* error = nullptr;
    // Null options mean failure, and a null error beside them means memory ran out. Both release
    // calls accept null, so success and failure share the cleanup below.
    PQconninfoOption* options = (*pq)->conninfoParse(conninfo.c_str(), &error);
    std::string problem;
    if (options == nullptr) {
        problem = error != nullptr ? platform::Trim(error) : "out of memory";
    }
    (*pq)->conninfoFree(options);
    (*pq)->freemem(error);
    return problem;
}

}  // namespace

Result<StoreLocation> ParseStoreUrl(std::string_view url) {
    const std::string shown = platform::HidePasswords(url);
    const auto refuse = [&shown](const std::string& why) {
        return Failure{"store URL '" + shown + "': " + why};
    };
    if (url.starts_with(kSqlite)) {
        std::string path(url.substr(kSqlite.size()));
        if (path.starts_with("//")) {
            path.erase(0, 2);  // sqlite:///var/lib/x.db
        }
        if (path.empty()) {
            return refuse("no file named (give sqlite:PATH)");
        }
        return StoreLocation{StoreLocation::Engine::Sqlite, path, "sqlite:" + path};
    }
    if (url.starts_with("postgresql://") || url.starts_with("postgres://")) {
        // An '@' in the password must be written %40: libpq would take the first '@' as the
        // end of the password and show the rest of it as the host in its messages.
        const auto authority = url.substr(
            url.find("://") + 3, url.find('/', url.find("://") + 3) - (url.find("://") + 3));
        if (const auto first = authority.find('@'), last = authority.rfind('@');
            first != std::string_view::npos && first != last) {
            const auto user = authority.substr(0, authority.find(':'));
            return Failure{"store URL '" + std::string(url.substr(0, url.find("://") + 3)) +
                           std::string(user.substr(0, std::min(user.size(), first))) + ":***@" +
                           std::string(url.substr(url.find("://") + 3 + last + 1)) +
                           "': its password holds an '@': write it %40 in the URL, or keep the "
                           "password in libpq's password file"};
        }
        // libpq reads up to a terminating zero, which a string_view does not promise, hence the
        // copy.
        const std::string conninfo(url);
        if (const std::string problem = ConninfoProblem(conninfo); !problem.empty()) {
            // libpq's message can quote parts of the string it was given, so it is masked as well.
            return refuse(platform::HidePasswords(problem));
        }
        return StoreLocation{StoreLocation::Engine::Postgres, conninfo, shown};
    }
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return refuse("not a store URL (give sqlite:PATH or postgresql://HOST/DATABASE)");
    }
    return refuse("an engine Veldmark does not know, '" +
                  platform::HidePasswords(url.substr(0, colon)) +
                  "' (give sqlite:PATH or postgresql://HOST/DATABASE)");
}

StoreLocation DefaultStoreLocation() {
    const std::string path =
        platform::Utf8FromPath(platform::UserStateFolder("Veldmark") / "veldmark.db");
    return {StoreLocation::Engine::Sqlite, path, "sqlite:" + path};
}

// Whether the SQLite folder may be made is decided by comparing paths, so naming the default file
// explicitly counts as the default. For PostgreSQL the access goes to the RecordStore alone.
std::unique_ptr<RecordStore> MakeStore(const StoreLocation& location, StoreAccess access) {
    if (location.engine == StoreLocation::Engine::Postgres) {
        return std::make_unique<RecordStore>(std::make_unique<PostgresConnection>(location.target),
                                             location.shown, access);
    }
    // A file the operator named goes into a folder that is there; the default one's is made.
    return std::make_unique<RecordStore>(
        std::make_unique<SqliteConnection>(
            location.target, location.target == DefaultStoreLocation().target,
            access == StoreAccess::Existing ? SqliteConnection::Access::Existing
                                            : SqliteConnection::Access::ReadWrite),
        location.shown, access);
}

}  // namespace veldmark::store
