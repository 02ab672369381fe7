// Where the record store is: a store URL read, and the store opened on it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/Result.h"
#include "store/RecordStore.h"

namespace veldmark::store {

struct StoreLocation {
    enum class Engine { Sqlite, Postgres };
    Engine engine = Engine::Sqlite;
    std::string target;  // the SQLite file, or libpq's connection string
    std::string shown;   // the URL as messages give it: never its password
};

// "sqlite:PATH" (also sqlite:///abs/path), or a PostgreSQL URL ("postgresql://..." or
// "postgres://...", as libpq takes it). A refusal says what is wrong, without the password.
Result<StoreLocation> ParseStoreUrl(std::string_view url);

// The SQLite file of a station that names no store: next to its JSON-lines job record.
StoreLocation DefaultStoreLocation();

// The store at location, not yet opened (RecordStore::Open connects and brings its schema up;
// for a reader, it finds the store there and its schema current).
std::unique_ptr<RecordStore> MakeStore(const StoreLocation& location,
                                       StoreAccess access = StoreAccess::ReadWrite);

}  // namespace veldmark::store
