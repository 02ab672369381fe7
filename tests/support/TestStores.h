// A fresh record store for one test, on either engine: a SQLite file in a folder of its own, or
// a database of its own on the throw-away PostgreSQL server scripts/test.sh starts (named by
// VELDMARK_TEST_POSTGRES; without it the PostgreSQL cases skip and say why).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "store/RecordStore.h"
#include "tests/support/TempDir.h"

namespace veldmark::test {

enum class Engine { Sqlite, Postgres };

std::string EngineName(Engine engine);

// The test server's URL, when there is one.
std::optional<std::string> TestPostgresUrl();

class TestStore {
  public:
    explicit TestStore(Engine engine);
    // Drops the PostgreSQL database (whoever is still connected to it).
    ~TestStore();
    TestStore(const TestStore&) = delete;
    TestStore& operator=(const TestStore&) = delete;

    // False when the engine cannot be had here (no test server): skip, with why.
    bool available() const { return !url_.empty(); }
    const std::string& whyNot() const { return whyNot_; }
    // The store URL, as --store and VELDMARK_STORE take it.
    const std::string& url() const { return url_; }
    // A store object on it, not yet opened; each call makes another (another connection).
    std::unique_ptr<store::RecordStore> Make() const;
    // Runs one statement on it, outside the store's own code (to set it up as a test needs).
    void Sql(const std::string& statement) const;

  private:
    Engine engine_;
    TempDir dir_;
    std::string database_;  // PostgreSQL: the test's own database
    std::string url_;
    std::string whyNot_;
};

}  // namespace veldmark::test
