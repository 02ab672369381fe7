// What the station's server tells a page's viewer when the store cannot answer: that it is away,
// not where it is.
#include <gtest/gtest.h>

#include "web/LineRoutes.h"

namespace veldmark::web {
namespace {

TEST(WithoutStoreAddress, AStoreAwayIsToldWithoutItsServersAddressOrUrl) {
    const struct {
        const char* reason;
        const char* told;
    } cases[] = {
        {"connection to server at \"10.4.0.2\", port 5432 failed: Connection refused",
         "connection to the server failed: Connection refused"},
        {"connection to server at \"db.line\" (10.4.0.2), port 5433 failed: timeout expired",
         "connection to the server failed: timeout expired"},
        {"connection to server on socket \"/run/postgresql/.s.PGSQL.5432\" failed: No such file",
         "connection to the server failed: No such file"},
        {"the record store postgresql://line-3@db.line:5432/veldmark: the server closed",
         "the record store the store: the server closed"},
        {"the record store postgresql://line-3@db.line/veldmark", "the record store the store"},
        {"canceling statement due to statement timeout",
         "canceling statement due to statement timeout"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithoutStoreAddress(c.reason), c.told) << c.reason;
    }
}

}  // namespace
}  // namespace veldmark::web
