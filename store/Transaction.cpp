/*
 * Brackets the work between a begin and a commit on one connection, and reports the failure that
 * caused a rollback.
 */
#include "store/Transaction.h"

namespace veldmark::store {

Result<void> InTransaction(SqlConnection& connection, const std::function<Result<void>()>& work) {
    const char* begin = connection.dialect() == Dialect::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN";
    if (const auto begun = connection.Run(begin); !begun) {
        return begun.failure();
    }
    auto done = work();
    if (done) {
        const auto committed = connection.Run("COMMIT");
        if (committed) {
            return {};
        }
        // From here a failed commit takes the same path as failed work.
        done = committed.failure();
    }
    (void)connection.Run("ROLLBACK");
    return done;
}

}  // namespace veldmark::store
