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

// What libpq makes of a connection string: the settings that decide how it is reached.
struct Conninfo {
    std::string problem;  // why libpq cannot take it; empty when it can
    std::string host, hostaddr, sslmode, service, requiressl, channelBinding;
};

Conninfo ParseConninfo(const std::string& conninfo) {
    Conninfo parsed;
    const auto pq = LoadLibPq();
    if (!pq) {
        parsed.problem = pq.reason();
        return parsed;
    }
    char* error = nullptr;
    PQconninfoOption* options = (*pq)->conninfoParse(conninfo.c_str(), &error);
    if (options == nullptr) {
        parsed.problem = error != nullptr ? platform::Trim(error) : "out of memory";
    }
    for (const PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr;
         ++option) {
        const std::string_view keyword = option->keyword;
        const std::string value = option->val != nullptr ? option->val : "";
        for (auto [name, field] :
             {std::pair{"host", &parsed.host}, std::pair{"hostaddr", &parsed.hostaddr},
              std::pair{"sslmode", &parsed.sslmode}, std::pair{"service", &parsed.service},
              std::pair{"requiressl", &parsed.requiressl},
              std::pair{"channel_binding", &parsed.channelBinding}}) {
            if (keyword == name) {
                *field = value;
            }
        }
    }
    (*pq)->conninfoFree(options);
    (*pq)->freemem(error);
    return parsed;
}

// A host libpq reaches without the network: a Unix socket's folder, or this machine's loopback.
bool OnThisMachine(std::string_view host) {
    return host.empty() || host.starts_with('/') || host.starts_with('@') ||
           platform::EqualsIgnoringAsciiCase(host, "localhost") || host.starts_with("127.") ||
           host == "::1";
}

// Whether any of the hosts (a list, as a URL of several servers gives them) is reached over the
// network: where a server could be stood in for by another machine.
bool OverTheNetwork(const Conninfo& parsed) {
    for (const std::string& list : {parsed.host, parsed.hostaddr}) {
        std::size_t at = 0;
        while (at <= list.size() && !list.empty()) {
            const std::size_t comma = std::min(list.find(',', at), list.size());
            if (!OnThisMachine(std::string_view(list).substr(at, comma - at))) {
                return true;
            }
            at = comma + 1;
        }
    }
    return false;
}

// Whether the way to the server names its TLS itself: in the URL, its service file, or libpq's
// environment.
bool NamesItsTls(const Conninfo& parsed) {
    return !parsed.sslmode.empty() || !parsed.requiressl.empty() || !parsed.service.empty() ||
           platform::GetEnv("PGSSLMODE") || platform::GetEnv("PGREQUIRESSL") ||
           platform::GetEnv("PGSERVICE");
}

// Whether the TLS the way names checks the server's certificate: then only the server itself
// can ask for the password. A service file's TLS is its own, and left to it.
bool VerifiesTheServer(const Conninfo& parsed) {
    std::string mode = parsed.sslmode;
    if (mode.empty() && parsed.requiressl.empty()) {
        mode = platform::GetEnv("PGSSLMODE").value_or("");
    }
    return mode == "verify-full" || mode == "verify-ca" ||
           (mode.empty() && parsed.requiressl.empty() && !parsed.service.empty());
}

bool NamesItsChannelBinding(const Conninfo& parsed) {
    return !parsed.channelBinding.empty() || platform::GetEnv("PGCHANNELBINDING");
}

std::string WithSetting(const std::string& conninfo, std::string_view setting) {
    return conninfo + (conninfo.find('?') == std::string::npos ? "?" : "&") + std::string(setting);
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
        std::string conninfo(url);
        const Conninfo parsed = ParseConninfo(conninfo);
        if (!parsed.problem.empty()) {
            return refuse(platform::HidePasswords(parsed.problem));
        }
        // libpq's own default (prefer) goes on in the clear when a server, or a machine standing
        // in for it, refuses TLS, and then gives it the password: a line's store over the network
        // is reached over verified TLS unless the URL says otherwise.
        if (OverTheNetwork(parsed) && !NamesItsTls(parsed)) {
            conninfo = WithSetting(conninfo, kVerifiedTls);
        } else if (OverTheNetwork(parsed) && !VerifiesTheServer(parsed) &&
                   !NamesItsChannelBinding(parsed)) {
            // TLS that checks no certificate (or none at all) lets any machine answer in the
            // server's place, and libpq gives the password to whichever asks for it, in the
            // clear: it is given only by SCRAM bound to the TLS channel, which proves the
            // password without telling it, unless the URL says otherwise.
            conninfo = WithSetting(conninfo, kBoundPassword);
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
