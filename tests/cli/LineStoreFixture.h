// A line's store with its logins, for the tests of who may do what in it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/postgres/PostgresConnection.h"
#include "tests/cli/CommandLineFixture.h"
#include "tests/support/StoreUrls.h"
#include "tests/support/TestStores.h"

namespace veldmark::test {

// A statement run as the URL's user, as psql runs it: its rows, or the server's refusal.
inline Result<store::SqlRows> SqlAs(const std::string& url, const std::string& statement) {
    store::PostgresConnection connection(url);
    return connection.Run(statement, {});
}

// A store on the engine, and on PostgreSQL the logins of a line: its owner (who may make roles),
// and a station, an engineer and a viewer that the owner's store setup made. On SQLite, which has
// no logins, each of them is the file.
class LineStoreFixture : public CommandLine {
  protected:
    explicit LineStoreFixture(Engine engine) : store_(std::in_place, engine) {}

    ~LineStoreFixture() override {
        store_.reset();  // its database dropped first: the logins then own nothing
        if (madeLogins_) {
            for (const std::string* user : {&station_, &engineer_, &viewer_, &owner_}) {
                (void)SqlAs(*TestPostgresUrl(), "DROP ROLE IF EXISTS " + *user);
            }
            for (const std::string& user : otherLogins_) {
                (void)SqlAs(*TestPostgresUrl(), "DROP ROLE IF EXISTS " + user);
            }
        }
    }

    void MakeLine() {
        if (!store_->available()) {
            GTEST_SKIP() << store_->whyNot();
        }
        const std::string& url = store_->url();
        if (url.starts_with("sqlite:")) {
            station_ = engineer_ = viewer_ = owner_ = url;
            return;
        }
        // Roles are the server's: these logins are this test's database's own.
        const std::string prefix = url.substr(url.rfind('/') + 1);
        owner_ = prefix + "_owner";
        station_ = prefix + "_station";
        engineer_ = prefix + "_engineer";
        viewer_ = prefix + "_viewer";
        madeLogins_ = true;
        store_->Sql("CREATE ROLE " + owner_ + " LOGIN CREATEROLE");
        store_->Sql("ALTER DATABASE " + prefix + " OWNER TO " + owner_);
        const auto setup = As(owner_, "store setup");
        ASSERT_EQ(setup.exitCode, 0) << setup.err;
        for (const auto& [user, role] :
             {std::pair{station_, "station"}, std::pair{engineer_, "engineer"},
              std::pair{viewer_, "viewer"}}) {
            const auto made = As(owner_, "store setup --user " + user + " --role " + role);
            ASSERT_EQ(made.exitCode, 0) << made.err;
            EXPECT_NE(made.out.find("login " + user + ": made, with the veldmark_" +
                                    std::string(role) + " role alone"),
                      std::string::npos)
                << made.out;
        }
    }

    bool postgres() const { return madeLogins_; }
    std::string Url(const std::string& user) const {
        return postgres() ? AsUser(store_->url(), user) : user;
    }
    ProgramRun As(const std::string& user, const std::string& arguments) {
        return Cli("--store " + Url(user) + " " + arguments);
    }
    std::size_t BoardsOpened() const {
        return Occurrences(ReadText(bench / "calls.log"), "OpenIPDev");
    }
    void AddPool(const std::string& user) {
        const auto added = As(user,
                              "pool add line --serial-format VP{:06} --first 1 --last 99 "
                              "--mac-first 02:56:50:00:00:00 --mac-last 02:56:50:00:00:62");
        ASSERT_EQ(added.exitCode, 0) << added.err;
    }
    std::string RecipeFile() {
        WriteText(dir / "krv.toml", "name = \"krv\"\nuimage = \"small.bin\"\n");
        return (dir / "krv.toml").string();
    }
    // Another station's login of this test's own, dropped with its roles.
    std::string OtherStationLogin() {
        const std::string other = station_ + std::to_string(otherLogins_.size() + 2);
        otherLogins_.push_back(other);
        const auto made = As(owner_, "store setup --user " + other + " --role station");
        EXPECT_EQ(made.exitCode, 0) << made.err;
        return other;
    }
    // The ledger's entries by serial number, a line each: the columns (SQL expressions) given,
    // as text between spaces, as the viewer reads them.
    std::vector<std::string> LedgerLines(const std::string& columns) {
        const auto rows = SqlAs(Url(viewer_), "SELECT concat_ws(' ', " + columns +
                                                  ") FROM identities ORDER BY serial_hex");
        EXPECT_TRUE(rows) << rows.reason();
        std::vector<std::string> lines;
        for (const auto& row : rows ? *rows : store::SqlRows{}) {
            lines.push_back(store::AsText(row[0]));
        }
        return lines;
    }

    void MakeBlankBoards(const std::string& numbers) {
        ASSERT_EQ(RunProgram(std::string(TQ5BENCH_PATH) + " create --bench " + bench.string() +
                                 " --numbers " + numbers + " --blank",
                             dir.path())
                      .exitCode,
                  0);
    }

    std::optional<TestStore> store_;
    std::string owner_, station_, engineer_, viewer_;
    std::vector<std::string> otherLogins_;
    bool madeLogins_ = false;
};

class LineStore : public LineStoreFixture {
  protected:
    LineStore() : LineStoreFixture(Engine::Postgres) {}
    void SetUp() override { MakeLine(); }
};

}  // namespace veldmark::test
