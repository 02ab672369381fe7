// The roles of a line's PostgreSQL store, each a group that logins are made members of:
//   veldmark_viewer    reads the store (the line's dashboard), and nothing more;
//   veldmark_station   also runs jobs: writes its own job rows and heartbeat, completes only the
//                      rows it began, and takes and settles identities through the ledger's
//                      functions alone;
//   veldmark_engineer  also decides what the line's jobs are: adds pools and recipes, retires
//                      identities (rework), and reads the audit trail.
// Each holds what the one before it may do. A SQLite store, one bench's own file, has none:
// whoever may write the file may do everything.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veldmark::store {

enum class StoreRole { Viewer, Station, Engineer };
inline constexpr StoreRole kStoreRoles[] = {StoreRole::Viewer, StoreRole::Station,
                                            StoreRole::Engineer};

// Its name in the database: veldmark_viewer, veldmark_station, veldmark_engineer.
constexpr const char* StoreRoleName(StoreRole role) {
    switch (role) {
        case StoreRole::Viewer:
            return "veldmark_viewer";
        case StoreRole::Station:
            return "veldmark_station";
        case StoreRole::Engineer:
            return "veldmark_engineer";
    }
    return "";
}

// The word that names it to the command: viewer, station or engineer.
std::string_view StoreRoleWord(StoreRole role);
// The role a word names.
std::optional<StoreRole> StoreRoleOf(std::string_view word);

// What a command that needs role is told when its login does not hold it: "pool add needs the
// veldmark_engineer role".
std::string RoleRefusal(std::string_view what, StoreRole role);

}  // namespace veldmark::store
