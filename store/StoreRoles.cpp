// The roles of a line's store: whether this login holds one, the roles and their privileges set
// up by the store's owner, and the logins made members of them.
#include "store/StoreRoles.h"

#include <nlohmann/json.hpp>

#include "store/AuditTrail.h"
#include "store/LedgerWrites.h"
#include "store/OwnersFunctions.h"
#include "store/RecordStore.h"

namespace veldmark::store {

// Cuts the nine characters of the prefix, so veldmark_viewer gives viewer. Every role's name must
// therefore begin with veldmark_. The result is a view into the name, not a copy.
std::string_view StoreRoleWord(StoreRole role) {
    return std::string_view(StoreRoleName(role)).substr(std::string_view("veldmark_").size());
}

// The match is exact: station is found, while Station and veldmark_station give nullopt.
std::optional<StoreRole> StoreRoleOf(std::string_view word) {
    for (const StoreRole role : kStoreRoles) {
        if (StoreRoleWord(role) == word) {
            return role;
        }
    }
    return std::nullopt;
}

std::string RoleRefusal(std::string_view what, StoreRole role) {
    return std::string(what) + " needs the " + StoreRoleName(role) + " role";
}

namespace {

constexpr const char* kNoRoles =
    "a SQLite store has no roles nor logins: it is one bench's own file, and whoever may write "
    "the file may do everything";

// The tables every role reads.
constexpr const char* kReadTables =
    "jobs, job_identities, job_files, pools, identities, recipes, recipe_files, stations, "
    "veldmark_schema";

// What each role may do besides what the role before it may, in the store's schema, as GRANT
// statements.
std::vector<std::string> Privileges(const std::string& schema) {
    const std::string viewer = StoreRoleName(StoreRole::Viewer);
    const std::string station = StoreRoleName(StoreRole::Station);
    const std::string engineer = StoreRoleName(StoreRole::Engineer);
    // Each role gets only what it adds, since Memberships passes on the rest. The statements name
    // the roles, so they can run only once the roles exist. Granting again what is already held
    // changes nothing in PostgreSQL, which lets setup be run repeatedly.
    std::vector<std::string> grants = {
        "GRANT USAGE ON SCHEMA " + schema + " TO " + viewer,
        std::string("REVOKE ALL ON ") + kReadTables + ", audit FROM PUBLIC",
        std::string("GRANT SELECT ON ") + kReadTables + " TO " + viewer,
        // Its own rows alone: the tables' row-level security.
        "GRANT INSERT, UPDATE ON jobs, stations TO " + station,
        "GRANT INSERT ON job_identities, job_files TO " + station,
        "GRANT INSERT ON pools, recipes, recipe_files TO " + engineer,
        "GRANT UPDATE ON identities TO " + engineer,
        "GRANT SELECT ON audit TO " + engineer,
        // What an engineer changes of the ledger by hand is noted through it.
        std::string("GRANT EXECUTE ON FUNCTION ") + kHandChangeNote + " TO " + engineer,
    };
    // A station gets EXECUTE on the ledger's functions and no right to write the identities table
    // itself, so its changes to the ledger have to pass through their checks. A function added to
    // LedgerWrites is granted here without further change.
    for (const LedgerWrite* write : LedgerWrites()) {
        grants.push_back("GRANT EXECUTE ON FUNCTION " + LedgerFunctionSignature(*write) + " TO " +
                         station);
    }
    return grants;
}

// Each role a member of the one before it, and so holding what it may.
std::vector<std::string> Memberships() {
    std::vector<std::string> grants;
    // Starts at 1 because the first role has none before it. GRANT a TO b makes b a member of a,
    // so viewer is granted to station and then station to engineer, and an engineer holds all
    // three. The order of kStoreRoles thus decides who inherits from whom.
    for (std::size_t i = 1; i < std::size(kStoreRoles); ++i) {
        grants.push_back(std::string("GRANT ") + StoreRoleName(kStoreRoles[i - 1]) + " TO " +
                         StoreRoleName(kStoreRoles[i]));
    }
    return grants;
}

// Every role, as a list in SQL.
std::string AllRoles() {
    std::string names;
    for (const StoreRole role : kStoreRoles) {
        names += (names.empty() ? "" : ", ") + std::string(StoreRoleName(role));
    }
    return names;
}

}  // namespace

// On SQLite the answer is true at once, without opening the store. On PostgreSQL a failed query is
// returned as a failure, not as false, so a caller can tell a missing role from a store that did
// not answer.
Result<bool> RecordStore::Holds(StoreRole role) {
    if (connection_->dialect() == Dialect::Sqlite) {
        return true;
    }
    return Opened([&]() -> Result<bool> {
        // What the role may do, asked of the server: the owner, and a login granted the same by
        // hand, hold it too.
        std::string asked;
        switch (role) {
            case StoreRole::Viewer:
                asked = "has_table_privilege('jobs', 'SELECT')";
                break;
            case StoreRole::Station:
                // Both halves are needed: writing job rows comes from a table grant, and the
                // ledger from function grants. kSettle stands for all the ledger's functions,
                // which Privileges grants together.
                asked = "has_table_privilege('jobs', 'INSERT') AND has_function_privilege('" +
                        LedgerFunctionSignature(ledger::kSettle) + "', 'EXECUTE')";
                break;
            case StoreRole::Engineer:
                asked =
                    "has_table_privilege('pools', 'INSERT') AND has_table_privilege('audit', "
                    "'SELECT')";
                break;
        }
        const auto rows = connection_->Run("SELECT " + asked);
        if (!rows) {
            return rows.failure();
        }
        return !rows->empty() && AsInt(rows->front()[0]) != 0;
    });
}

// Describes the schema as it was found at opening, so both callers in SetUpRoles open the store
// first. A found version of 0 means it was just made; a lower one than kSchemaVersion, say 3
// against 5, reads "brought up from version 3 to 5".
std::string RecordStore::SchemaSaid() const {
    const std::string version = "version " + std::to_string(kSchemaVersion);
    if (schemaFound_ == 0) {
        return "schema: made, " + version;
    }
    if (schemaFound_ && *schemaFound_ < kSchemaVersion) {
        return "schema: brought up from version " + std::to_string(*schemaFound_) + " to " +
               version;
    }
    return "schema: " + version + " (up to date)";
}

// Works in three transactions: the login is checked, the roles are made, then the privileges are
// granted. If the last one fails, the roles stay, and the next run reports them as there already
// and goes on. The lines returned are for the operator to read.
Result<std::vector<std::string>> RecordStore::SetUpRoles() {
    if (connection_->dialect() == Dialect::Sqlite) {
        if (auto opened = Open(); !opened) {
            return opened.failure();
        }
        return std::vector<std::string>{SchemaSaid(), kNoRoles};
    }
    std::vector<std::string> done;
    const auto owner = OpenedTransaction([&]() -> Result<void> {
        const auto owned = connection_->Run(
            "SELECT pg_has_role(CURRENT_USER, tableowner, 'MEMBER'), tableowner, (SELECT "
            "rolcreaterole OR rolsuper FROM pg_roles WHERE rolname = CURRENT_USER) FROM pg_tables "
            "WHERE schemaname = current_schema() AND tablename = 'jobs'");
        if (!owned) {
            return owned.failure();
        }
        // No row means that no jobs table was found in the current schema, so emptiness is tested
        // before front() is read. Membership in the owning role is enough; the login need not be
        // the owner itself.
        if (owned->empty() || AsInt(owned->front()[0]) == 0) {
            return Failure{
                "store setup must be run by the store's owner" +
                (owned->empty() ? std::string() : " (" + AsText(owned->front()[1]) + ")")};
        }
        if (AsInt(owned->front()[2]) == 0) {
            return Failure{"store setup makes roles: its login needs CREATEROLE"};
        }
        return {};
    });
    if (!owner) {
        return owner.failure();
    }
    done.push_back(SchemaSaid());
    // The roles are the server's, shared by its databases: the owner of another store may be
    // making them at the same moment, and one of the two is then told to try again.
    std::vector<std::string> roles;
    // Starts as a failure so that the loop is entered. Whatever the reason for a failure, it is
    // tried again, at most five times in all, and the last one is returned.
    Result<void> made = Failure{""};
    for (int attempt = 0; attempt < 5 && !made; ++attempt) {
        // Lines of a failed attempt are dropped, or a role would be reported twice.
        roles.clear();
        made = OpenedTransaction([&]() -> Result<void> {
            for (const StoreRole role : kStoreRoles) {
                const std::string name = StoreRoleName(role);
                const auto there =
                    connection_->Run("SELECT 1 FROM pg_roles WHERE rolname = ?", {name});
                if (!there) {
                    return there.failure();
                }
                // PostgreSQL has no CREATE ROLE IF NOT EXISTS, and a failed statement would abort
                // the whole transaction, so the role is looked for first. A role found is left as
                // it is and gets no audit line.
                if (!there->empty()) {
                    roles.push_back("role " + name + ": there already");
                    continue;
                }
                if (auto created = connection_->Run("CREATE ROLE " + name + " NOLOGIN"); !created) {
                    return created.failure();
                }
                if (auto noted =
                        connection_->Run(AuditNoteStatement(connection_->dialect()),
                                         {std::string("role made"), name, SqlValue{}, SqlValue{}});
                    !noted) {
                    return noted.failure();
                }
                roles.push_back("role " + name + ": made");
            }
            // Granted on every run, also between roles that were there already, which restores a
            // membership taken away by hand.
            for (const std::string& membership : Memberships()) {
                if (auto granted = connection_->Run(membership); !granted) {
                    return granted.failure();
                }
            }
            return {};
        });
    }
    if (!made) {
        return made.failure();
    }
    done.insert(done.end(), roles.begin(), roles.end());
    const auto granted = OpenedTransaction([&]() -> Result<void> {
        const auto schema = QuotedStoreSchema(*connection_);
        if (!schema) {
            return schema.failure();
        }
        for (const std::string& statement : Privileges(*schema)) {
            if (auto given = connection_->Run(statement); !given) {
                return given.failure();
            }
        }
        return {};
    });
    if (!granted) {
        return granted.failure();
    }
    done.push_back(
        "privileges: veldmark_viewer reads the store; veldmark_station also writes its own job "
        "rows and heartbeat and the ledger through its functions; veldmark_engineer also adds "
        "pools and recipes, retires identities and reads the audit trail");
    return done;
}

Result<std::string> RecordStore::MakeLogin(const std::string& user, StoreRole role,
                                           const std::optional<std::string>& password) {
    if (connection_->dialect() == Dialect::Sqlite) {
        return Failure{kNoRoles};
    }
    // Without this, a role such as veldmark_station could itself be given LOGIN and a password,
    // and REVOKE and GRANT would then be run on the role the others inherit from.
    for (const StoreRole group : kStoreRoles) {
        if (user == StoreRoleName(group)) {
            return Failure{user + " is one of the roles, not a login"};
        }
    }
    std::string said;
    const auto made = OpenedTransaction([&]() -> Result<void> {
        const auto there = connection_->Run(
            "SELECT rolcanlogin, rolsuper FROM pg_roles WHERE rolname = ?", {user});
        if (!there) {
            return there.failure();
        }
        const bool exists = !there->empty();
        // PostgreSQL skips privilege checks for a superuser, so the grants below would promise a
        // limit that does not hold.
        if (exists && AsInt(there->front()[1]) != 0) {
            return Failure{user + " is a superuser: no role would hold it to anything"};
        }
        std::optional<std::string> hash;
        if (password) {
            auto hashed = connection_->PasswordHash(user, *password);
            if (!hashed) {
                return hashed.failure();
            }
            hash = std::move(*hashed);
        }
        // Each statement made by the server itself, the names and password quoted as it quotes
        // them: none is ever written into SQL here.
        const auto runMade = [this](const std::string& format,
                                    const std::vector<SqlValue>& values) -> Result<void> {
            std::string arguments;
            for (std::size_t i = 0; i < values.size(); ++i) {
                arguments += ", ?::text";
            }
            const auto statement =
                connection_->Run("SELECT format('" + format + "'" + arguments + ")", values);
            if (!statement || statement->empty()) {
                return statement ? Failure{"the server made no statement"} : statement.failure();
            }
            const auto done = connection_->Run(AsText(statement->front()[0]));
            return done ? Result<void>{} : done.failure();
        };
        const std::string verb = exists ? "ALTER ROLE %I LOGIN" : "CREATE ROLE %I LOGIN";
        // Comes before REVOKE and GRANT because a new login has to exist before they can name it.
        // Without a password given, ALTER ROLE leaves the one already set in place.
        if (auto login =
                hash ? runMade(verb + " PASSWORD %L", {user, *hash}) : runMade(verb, {user});
            !login) {
            return login;
        }
        // The one role asked for: a login moved from another role holds that one no more.
        if (auto revoked = runMade("REVOKE " + AllRoles() + " FROM %I", {user}); !revoked) {
            return revoked;
        }
        // Must follow the REVOKE, which would otherwise take this role away again. Only one role
        // is granted directly; the lower ones come through Memberships. As all steps share one
        // transaction, no other session sees the login between its old role and its new one.
        if (auto granted = runMade("GRANT %I TO %I", {std::string(StoreRoleName(role)), user});
            !granted) {
            return granted;
        }
        // Records only whether a password was given in this call, never the password or its hash.
        const nlohmann::json after = {{"role", StoreRoleName(role)},
                                      {"password", password ? "set" : "none"}};
        if (auto noted = connection_->Run(AuditNoteStatement(connection_->dialect()),
                                          {std::string(exists ? "login changed" : "login made"),
                                           user, SqlValue{}, after.dump()});
            !noted) {
            return noted.failure();
        }
        // Set as the last step, so the sentence is returned only if everything before it
        // succeeded. A new login reads, for example, "login bench2: made, with the
        // veldmark_station role alone, its password set".
        said = "login " + user + ": " + (exists ? "there already, now" : "made,") + " with the " +
               StoreRoleName(role) + " role alone" +
               (password ? ", its password set"
                : exists ? ""
                         : " and no password (the server's own authentication decides)");
        return {};
    });
    if (!made) {
        return made.failure();
    }
    return said;
}

}  // namespace veldmark::store
