// One transaction on a store's connection: work's statements all committed, or none.
#pragma once

#include <functional>

#include "platform/Result.h"
#include "store/SqlConnection.h"

namespace veldmark::store {

// Begins (on SQLite, taking the write lock at once, so that two writers never deadlock
// upgrading a read), runs work, and commits what it did, or rolls it back when work or the
// commit fails.
Result<void> InTransaction(SqlConnection& connection, const std::function<Result<void>()>& work);

}  // namespace veldmark::store
