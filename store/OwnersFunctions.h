// The store's functions on PostgreSQL that run as its owner (SECURITY DEFINER), for the logins
// that may not write its tables themselves: each with its search_path fixed to the store's
// schema, so that no caller's own tables or functions stand in for the store's, and kept from
// PUBLIC, which the server lets call every function it makes.
#pragma once

#include <string>
#include <string_view>

#include "platform/Result.h"
#include "store/SqlConnection.h"

namespace veldmark::store {

// The statement that makes the function (made again where it is there): signature as
// "name(types)", its body in language, the store's schema quoted as QuotedStoreSchema gives it.
std::string OwnersFunction(const std::string& signature, std::string_view returns,
                           std::string_view language, const std::string& schema,
                           const std::string& body);

// The statement that keeps the function of this signature from whoever is not granted it.
std::string KeptFromPublic(const std::string& signature);

// The schema the store's tables are in (the connection's current schema), quoted as an
// identifier.
Result<std::string> QuotedStoreSchema(SqlConnection& connection);

}  // namespace veldmark::store
