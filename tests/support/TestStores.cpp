/*
 * Gives a test a store URL of its own and opens stores or plain SQL connections on it. The
 * constructor settles the URL: a file in the object's own folder for SQLite, or a database it has
 * just created on the test server for PostgreSQL. Without a server the URL stays empty and a
 * reason is kept instead, so a test asks available() before it calls Make() or Sql().
 */
#include "tests/support/TestStores.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/Paths.h"
#include "store/StoreLocation.h"
#include "store/postgres/PostgresConnection.h"
#include "store/sqlite/SqliteConnection.h"

namespace veldmark::test {

namespace {

// The server's URL with another database in place of its own.
std::string WithDatabase(const std::string& url, const std::string& database) {
    // Whatever follows the last slash is replaced: "host/main" with database "t1" becomes
    // "host/t1".
    return url.substr(0, url.rfind('/') + 1) + database;
}

void RunOn(const std::string& url, const std::string& statement, Engine engine,
           const std::string& path = "") {
    std::unique_ptr<store::SqlConnection> connection;
    if (engine == Engine::Postgres) {
        connection = std::make_unique<store::PostgresConnection>(url);
    } else {
        connection = std::make_unique<store::SqliteConnection>(path, false);
    }
    const auto done = connection->Run(statement, {});
    // A fatal assertion needs a function that returns void, and it leaves this helper, not its
    // caller.
    ASSERT_TRUE(done.ok()) << statement << ": " << done.reason();
}

}  // namespace

std::string EngineName(Engine engine) {
    return engine == Engine::Sqlite ? "SQLite" : "PostgreSQL";
}

std::optional<std::string> TestPostgresUrl() {
    return platform::GetEnv("VELDMARK_TEST_POSTGRES");
}

TestStore::TestStore(Engine engine) : engine_(engine) {
    if (engine == Engine::Sqlite) {
        url_ = "sqlite:" + platform::Utf8FromPath(dir_ / "store.db");
        return;
    }
    const auto server = TestPostgresUrl();
    if (!server) {
        whyNot_ =
            "no PostgreSQL server for the tests (scripts/test.sh starts one and names it in "
            "VELDMARK_TEST_POSTGRES)";
        return;
    }
    std::random_device random;
    database_ = "veldmark_test_" + std::to_string(random()) + std::to_string(random());
    RunOn(*server, "CREATE DATABASE " + database_, engine);
    url_ = WithDatabase(*server, database_);
}

TestStore::~TestStore() {
    // The name is empty for SQLite and when no server was found, so the server is asked for again
    // just when there is a database to drop.
    if (!database_.empty()) {
        RunOn(*TestPostgresUrl(), "DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)",
              engine_);
    }
}

std::unique_ptr<store::RecordStore> TestStore::Make() const {
    const auto location = store::ParseStoreUrl(url_);
    EXPECT_TRUE(location.ok()) << location.reason();
    return store::MakeStore(*location);
}

void TestStore::Sql(const std::string& statement) const {
    // The cut leaves the file path of a SQLite URL; for PostgreSQL the piece is meaningless and
    // RunOn does not look at it.
    RunOn(url_, statement, engine_, url_.substr(std::string("sqlite:").size()));
}

}  // namespace veldmark::test
