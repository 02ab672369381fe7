// A line's store and who may do what in it: TLS to the server, its certificate verified; the
// logins of stations, engineers and viewers, each held to its role (through the command and
// through SQL of its own); and the audit trail of what engineers decide, which nothing changes.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "store/Schema.h"
#include "store/postgres/PostgresConnection.h"
#include "store/sqlite/SqliteConnection.h"
#include "tests/cli/CommandLineFixture.h"
#include "tests/cli/LineStoreFixture.h"
#include "tests/support/StoreUrls.h"
#include "tests/support/TestStores.h"

namespace veldmark::test {
namespace {

// A station's login runs jobs, provisioning included, and each of its rows says it wrote it; what
// an engineer decides it may not do, before any board is opened; and through SQL of its own it
// changes neither the ledger nor another login's rows nor the audit trail.
TEST_F(LineStore, AStationLoginRunsItsJobsAndCanChangeNothingElse) {
    AddPool(engineer_);
    MakeBlankBoards("3,4");
    ASSERT_TRUE(Ran(As(engineer_, "provision --board 4 --pool line")));
    const auto provisioned = As(station_, "provision --board 3 --pool line");
    ASSERT_EQ(provisioned.exitCode, 0) << provisioned.err;
    const auto written = As(station_, "write --board 1 --system-data --u-boot " + small);
    ASSERT_EQ(written.exitCode, 0) << written.err;
    std::map<std::int64_t, std::string> loginOfBoard;
    for (const auto& job : JsonLines(As(viewer_, "--json history --limit 0").out)) {
        if (job["type"] == "job") {
            loginOfBoard[job["board"].get<std::int64_t>()] = job["login"];
        }
    }
    EXPECT_EQ(loginOfBoard,
              (std::map<std::int64_t, std::string>{{1, station_}, {3, station_}, {4, engineer_}}));

    const struct {
        std::string command;
        const char* said;
    } refused[] = {
        {"pool add other --serial-format VX{:06} --first 1 --last 9 --mac-first "
         "02:58:00:00:00:00 --mac-last 02:58:00:00:00:08",
         "pool add needs the veldmark_engineer role"},
        {"provision --board 3 --pool line --replace --reason rework",
         "provision --replace needs the veldmark_engineer role"},
        {"recipe add " + RecipeFile(), "recipe add needs the veldmark_engineer role"},
        {"audit", "audit needs the veldmark_engineer role"},
    };
    const std::size_t opened = BoardsOpened();
    for (const auto& c : refused) {
        SCOPED_TRACE(c.command);
        const auto run = As(station_, c.command);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    EXPECT_EQ(BoardsOpened(), opened) << "refused before any board is opened";

    const std::string station = Url(station_);
    for (const std::string statement :
         {"UPDATE identities SET state = 'released'", "DELETE FROM identities",
          "INSERT INTO identities (serial_hex, mac, state, changed_at) VALUES ('00', "
          "'02:00:00:00:00:00', 'committed', 'now')",
          "UPDATE identities SET state = 'retired' WHERE board = 3",
          "UPDATE pools SET next_index = 0", "DELETE FROM jobs", "DELETE FROM job_identities",
          "UPDATE audit SET action = 'nothing'", "DELETE FROM audit",
          "INSERT INTO audit (noted_at, action, subject) VALUES ('now', 'x', "
          "'y')"}) {
        SCOPED_TRACE(statement);
        const auto done = SqlAs(station, statement);
        ASSERT_FALSE(done);
        EXPECT_NE(done.reason().find("permission denied"), std::string::npos) << done.reason();
    }
    // Another login's rows: out of its reach, the statement finds none of them.
    ASSERT_TRUE(SqlAs(station, "UPDATE jobs SET result = 'failed' WHERE db_user = '" + engineer_ +
                                   "' OR db_user IS NULL"));
    const auto kept =
        SqlAs(Url(viewer_), "SELECT result FROM jobs WHERE db_user = '" + engineer_ + "'");
    ASSERT_TRUE(kept) << kept.reason();
    ASSERT_EQ(kept->size(), 1u);
    EXPECT_EQ(store::AsText(kept->front()[0]), "ok");
    const auto pool = JsonLines(As(viewer_, "--json pool show line").out).front();
    EXPECT_EQ(pool["committed"], 2);
    EXPECT_EQ(pool["retired"], 0);
}

// A station's name belongs to the login that first wrote under it: another station's login can
// neither run a job under it, nor forge its passes or its heartbeat through SQL of its own, nor
// start a station of that name, and is told so in words. An engineer writes under any name.
TEST_F(LineStore, AStationNameIsItsFirstLoginsAndNoOtherStationLoginWritesUnderIt) {
    const std::string other = OtherStationLogin();
    ASSERT_FALSE(HasFailure());
    const auto first =
        As(station_, "--station line-a write --board 1 --system-data --u-boot " + small);
    ASSERT_EQ(first.exitCode, 0) << first.err;

    const std::size_t opened = BoardsOpened();
    const auto job = As(other, "--station line-a write --board 1 --system-data --u-boot " + small);
    EXPECT_EQ(job.exitCode, 1);
    EXPECT_NE(job.err.find("station name line-a is another login's (" + station_ + "), not " +
                           other + "'s"),
              std::string::npos)
        << job.err;
    EXPECT_EQ(BoardsOpened(), opened) << "refused before the board is opened";
    for (const std::string statement :
         {"INSERT INTO jobs (job_id, station, host, program, version, process_id, process_start, "
          "board, kind, options, started_at, result) VALUES ('forged', 'line-a', 'x', 'x', '0', 1, "
          "'x', 3, 'image', '{}', '2027-01-01T00:00:00.000Z', 'ok')",
          "INSERT INTO stations (station, host, program, version, process_id, process_start, "
          "start_mode, heads, passed, failed, started_at, seen_at) VALUES ('line-a', 'x', 'x', "
          "'x', 1, 'x', 'auto', '[]', 9999, 0, 'x', 'x')"}) {
        SCOPED_TRACE(statement);
        const auto done = SqlAs(Url(other), statement);
        ASSERT_FALSE(done);
        EXPECT_NE(done.reason().find("is another login's"), std::string::npos) << done.reason();
    }
    const auto recipe = As(engineer_, "recipe add " + RecipeFile());
    ASSERT_EQ(recipe.exitCode, 0) << recipe.err;
    StartedProgram station(Environment() + VELDMARK_CLI_PATH + " --store " + Url(other) +
                               " --station line-a station --recipe krv --heads 9 --http off",
                           dir.path());
    WaitForOutput(station, "is another login's");
    if (station.WrittenSoFar().find("is another login's") == std::string::npos) {
        station.process().Kill();  // it went on: what it said is above
    }
    EXPECT_EQ(station.Finish().exitCode, 1);

    // Its own names, and an engineer's any name, are written.
    EXPECT_TRUE(Ran(As(other, "--station line-b write --board 1 --system-data --u-boot " + small)));
    EXPECT_TRUE(
        Ran(As(engineer_, "--station line-a write --board 1 --system-data --u-boot " + small)));
    const auto rows = SqlAs(Url(viewer_),
                            "SELECT convert_from(station, 'UTF8'), db_user FROM "
                            "jobs ORDER BY stored_at");
    ASSERT_TRUE(rows) << rows.reason();
    std::vector<std::pair<std::string, std::string>> written;
    for (const auto& row : *rows) {
        written.emplace_back(store::AsText(row[0]), store::AsText(row[1]));
    }
    EXPECT_EQ(written, (std::vector<std::pair<std::string, std::string>>{
                           {"line-a", station_}, {"line-b", other}, {"line-a", engineer_}}));
}

// A viewer's login reads the line (the dashboard's queries through serve) and writes nothing: a
// job is refused before its board is opened, the audit trail is not shown to it.
TEST_F(LineStore, AViewerReadsTheLineAndWritesNothing) {
    AddPool(engineer_);
    ASSERT_TRUE(Ran(As(station_, "write --board 1 --system-data --u-boot " + small)));
    for (const char* reading : {"history", "pool list", "stations", "recipe list"}) {
        const auto run = As(viewer_, reading);
        EXPECT_EQ(run.exitCode, 0) << reading << ": " << run.err;
    }
    const std::size_t opened = BoardsOpened();
    const auto job = As(viewer_, "write --board 1 --u-boot " + small);
    EXPECT_EQ(job.exitCode, 1);
    EXPECT_NE(job.err.find("write needs the veldmark_station role"), std::string::npos) << job.err;
    EXPECT_EQ(BoardsOpened(), opened);
    for (const char* statement :
         {"INSERT INTO stations (station, host, program, version, process_id, process_start, "
          "start_mode, heads, passed, failed, started_at, seen_at) VALUES ('x', 'x', 'x', 'x', 1, "
          "'x', 'auto', '[]', 0, 0, 'x', 'x')",
          "UPDATE jobs SET result = 'failed'", "UPDATE pools SET size = 0",
          "DELETE FROM recipes"}) {
        const auto done = SqlAs(Url(viewer_), statement);
        EXPECT_FALSE(done) << statement;
    }

    StartedProgram serve(Environment() + VELDMARK_CLI_PATH + " --json --store " + Url(viewer_) +
                             " serve --http 127.0.0.1:0",
                         dir.path());
    const int port = WebPortOf(serve);
    ASSERT_NE(port, 0);
    httplib::Client client("127.0.0.1", port);
    const auto jobs = client.Get("/api/v1/jobs");
    ASSERT_TRUE(jobs);
    EXPECT_EQ(jobs->status, 200);
    const auto listed = nlohmann::json::parse(jobs->body)["jobs"];
    ASSERT_EQ(listed.size(), 1u) << jobs->body;
    // Where the station keeps its files is not the network's to learn: their names alone.
    const auto detail = client.Get("/api/v1/jobs/" + listed[0]["job_id"].get<std::string>());
    ASSERT_TRUE(detail);
    const auto files = nlohmann::json::parse(detail->body)["files"];
    ASSERT_FALSE(files.empty()) << detail->body;
    for (const auto& file : files) {
        EXPECT_EQ(file["path"].get<std::string>().find_first_of("/\\"), std::string::npos) << file;
    }
    // A page of another site whose name was pointed at this machine (DNS rebinding).
    const auto rebound =
        client.Get("/api/v1/jobs", {{"Host", "rebound.example:" + std::to_string(port)}});
    ASSERT_TRUE(rebound);
    EXPECT_EQ(rebound->status, 421) << rebound->body;
    EXPECT_EQ(rebound->body.find("VP0"), std::string::npos) << rebound->body;
    const auto audit = client.Get("/api/v1/audit");
    ASSERT_TRUE(audit);
    EXPECT_EQ(audit->status, 403);
    EXPECT_NE(audit->body.find("the audit trail needs the veldmark_engineer role"),
              std::string::npos)
        << audit->body;
    serve.process().Kill();
    serve.Finish();
}

// A store of an older schema (here, one that says so) is brought up to date by its owner alone: a
// station's login is told so, and by whom, before any board is opened.
TEST_F(LineStore, ALoginThatMayNotBringTheSchemaUpToDateIsToldWhoMay) {
    const std::string older = std::to_string(store::kSchemaVersion - 1);
    const std::string ours = std::to_string(store::kSchemaVersion);
    ASSERT_TRUE(SqlAs(Url(owner_), "UPDATE veldmark_schema SET version = " + older));
    const std::size_t opened = BoardsOpened();
    const auto job = As(station_, "write --board 1 --system-data --u-boot " + small);
    EXPECT_EQ(job.exitCode, 1);
    EXPECT_NE(
        job.err.find("its schema is version " + older + ", older than this program's " + ours +
                     ", and this login may not make or change it: the store's owner brings "
                     "it up to date (veldmark-cli store setup)"),
        std::string::npos)
        << job.err;
    EXPECT_EQ(BoardsOpened(), opened);
    ASSERT_TRUE(SqlAs(Url(owner_), "UPDATE veldmark_schema SET version = " + ours));
}

// TLS to the line's server, its certificate checked against the line's CA (verify-full): a job
// runs; a certificate of another CA, or one for another host name, refuses the job before its
// board is opened, with libpq's reason, and the store's name as shown keeps its TLS settings and
// never its password.
TEST_F(LineStore, TlsVerifiesTheServerAndRefusesACertificateThatDoesNotBeforeTheBoard) {
    const auto tls = platform::GetEnv("VELDMARK_TEST_POSTGRES_TLS");
    if (!tls) {
        GTEST_SKIP() << "the test server's TLS folder is not named (VELDMARK_TEST_POSTGRES_TLS)";
    }
    std::string folder = *tls;
    std::replace(folder.begin(), folder.end(), '\\', '/');
    const auto verified = [&](const std::string& url, const char* ca) {
        return url + "?sslmode=verify-full&sslrootcert=" + folder + "/" + ca;
    };
    const auto written = Cli("--store " + verified(Url(station_), "ca.crt") +
                             " write --board 1 --system-data --u-boot " + small);
    ASSERT_EQ(written.exitCode, 0) << written.err;
    const auto history =
        JsonLines(Cli("--json --store " + verified(Url(viewer_), "ca.crt") + " history").out);
    EXPECT_EQ(std::count_if(history.begin(), history.end(),
                            [](const auto& line) { return line["type"] == "job"; }),
              1);

    std::string withPassword = Url(station_);
    withPassword.insert(withPassword.find('@'), ":s3cret");
    std::string otherHost = withPassword;
    otherHost.replace(otherHost.find("127.0.0.1"), 9, "localhost");
    const struct {
        std::string url;
        const char* reason;
    } refused[] = {
        {verified(withPassword, "other-ca.crt"), "certificate verify failed"},
        {verified(otherHost, "ca.crt"), "does not match host name \"localhost\""},
    };
    const std::size_t opened = BoardsOpened();
    for (const auto& c : refused) {
        SCOPED_TRACE(c.reason);
        const auto run =
            Cli("--store " + c.url + " write --board 1 --system-data --u-boot " + small);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(" : 作業記録ｽﾄｱへの書き込みに失敗しました。"), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(":***@"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("sslmode=verify-full"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("s3cret"), std::string::npos) << run.err;
    }
    EXPECT_EQ(BoardsOpened(), opened);
}

// A login's password comes from a file of its owner's alone, as the station's control token does,
// and reaches the server as its SCRAM hash; a file of more than one line, or one others may read
// (where the system keeps such modes), is refused and changes nothing.
TEST_F(LineStore, ALoginsPasswordIsReadFromAPrivateFileOfOneLine) {
    namespace fs = std::filesystem;
    const fs::path file = dir / "password";
    const auto hashed = [this] {
        const auto rows =
            SqlAs(*TestPostgresUrl(),
                  "SELECT rolpassword FROM pg_authid WHERE rolname = '" + viewer_ + "'");
        return rows && !rows->empty() ? store::AsText(rows->front()[0]) : std::string();
    };
    const auto setPassword = [&] {
        return As(owner_, "store setup --user " + viewer_ + " --role viewer --password-file " +
                              file.string());
    };
    WriteText(file, "two words\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const auto set = setPassword();
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_NE(set.out.find("login " + viewer_ +
                           ": there already, now with the veldmark_viewer "
                           "role alone, its password set"),
              std::string::npos)
        << set.out;
    const std::string hash = hashed();
    EXPECT_TRUE(hash.starts_with("SCRAM-SHA-256$")) << hash;

    const bool keepsModes = (fs::status(file).permissions() &
                             (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none;
    struct Refused {
        const char* text;
        bool othersMayRead;
        const char* said;
    };
    std::vector<Refused> refused = {{"other\nwords\n", false, "holds more than one line"}};
    if (keepsModes) {
        refused.push_back({"other words\n", true, "others may read it"});
    }
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.said);
        WriteText(file, c.text);
        fs::permissions(file, c.othersMayRead ? fs::perms::owner_all | fs::perms::others_read
                                              : fs::perms::owner_read | fs::perms::owner_write);
        const auto run = setPassword();
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(hashed(), hash) << "the password is as it was";
    }
}

// The provisioning line run (tools/benchmark/ProvisionLineRun.cpp), small: stations that give
// blank boards identities from one pool at once, with faults in the identity writes and stations
// killed, each station a login of its own with the veldmark_station role: every board one
// identity, none twice, the ledger holding each. The identities boards arrive with lie beyond what
// so small a line issues: a station killed before it read its boards, and started again, tells
// the ledger of them too late for the others, under the sanitizers on two cores.
TEST(LineRun, WithFaultsAndKillsIsSoundWhenEachStationIsALoginOfItsOwn) {
    if (std::string(PROVISION_LINE_RUN_PATH).empty()) {
        GTEST_SKIP() << "the line run is a benchmark of the Linux build";
    }
    const TestStore store(Engine::Postgres);
    if (!store.available()) {
        GTEST_SKIP() << store.whyNot();
    }
    const TempDir dir;
    const auto run = RunProgram(std::string(PROVISION_LINE_RUN_PATH) +
                                    " --stations 3 --boards 40 --kills 3 --logins "
                                    "--carried-beyond " +
                                    store.url(),
                                dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("with station logins: 3 stations x 40 boards"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("sound: every board one identity, none twice"), std::string::npos)
        << run.out;
}

// An engineer who sets a committed identity released by hand, in SQL of their own: the change is
// in the audit trail, and the identity, which a board carries, is never given to another.
TEST_F(LineStore, AnIdentityReleasedByHandIsAuditedAndNeverGivenAgain) {
    AddPool(engineer_);
    MakeBlankBoards("3,4");
    ASSERT_TRUE(Ran(As(station_, "provision --board 3 --pool line")));
    const std::string first = "5650303030303031";  // VP000001
    const auto released =
        SqlAs(Url(engineer_),
              "UPDATE identities SET state = 'released' WHERE serial_hex = '" + first + "'");
    ASSERT_TRUE(released) << released.reason();

    auto audit = JsonLines(As(engineer_, "--json audit").out);
    std::erase_if(audit, [](const auto& line) { return line["type"] != "audit"; });
    ASSERT_FALSE(audit.empty());
    const auto& byHand = audit.front();
    EXPECT_EQ(byHand["action"], "identity changed by hand") << byHand;
    EXPECT_EQ(byHand["user"], engineer_) << byHand;
    EXPECT_NE(byHand["subject"].get<std::string>().find(first), std::string::npos) << byHand;
    EXPECT_EQ(byHand["before"]["state"], "committed") << byHand;
    EXPECT_EQ(byHand["after"]["state"], "released") << byHand;
    // The ledger's own changes, through its functions, are not noted so.
    EXPECT_EQ(std::count_if(
                  audit.begin(), audit.end(),
                  [](const auto& line) { return line["action"] == "identity changed by hand"; }),
              1);

    const auto next = As(station_, "--json provision --board 4 --pool line");
    ASSERT_EQ(next.exitCode, 0) << next.err;
    const auto board4 = JsonLines(As(viewer_, "--json history --board 4 --limit 1").out).front();
    EXPECT_EQ(board4["identity_at_end"]["serial_text"], "VP000002") << board4;
}

// A station's login calling the ledger's functions with arguments of its own making: a place of
// the pool with another MAC, a place taken already, a serial number outside the pool's, an
// identity of no pool entered as found, a settled state of no list, and a check given one value
// while the write gets another (no function takes a value twice any more).
TEST_F(LineStore, CraftedCallsOfTheLedgersFunctionsChangeNothing) {
    AddPool(engineer_);
    MakeBlankBoards("3");
    ASSERT_TRUE(Ran(As(station_, "provision --board 3 --pool line")));  // VP000001, place 0
    const std::string station = Url(station_);
    const auto entries = [this] { return LedgerLines("serial_hex, mac, state"); };
    const auto before = entries();
    ASSERT_EQ(before.size(), 1u);
    const auto advanced = SqlAs(station, "SELECT * FROM veldmark_ledger_advance_pool('line')");
    ASSERT_TRUE(advanced) << advanced.reason();
    const std::string tag = "'forged', 'line-z', 'x', 1, 'x', 99, '2027-01-01T00:00:00.000Z'";
    for (const std::string& call : std::vector<std::string>{
             // Place 1's identity with a MAC of no pool.
             "SELECT * FROM veldmark_ledger_reserve_new('5650303030303032', '02:00:00:00:00:09', "
             "'line', 1, " +
                 tag + ")",
             // Place 0, which VP000001 holds, under another serial number and MAC.
             "SELECT * FROM veldmark_ledger_reserve_new('5959595959595959', '02:56:50:00:00:00', "
             "'line', 0, " +
                 tag + ")",
             // A place the pool has not issued.
             "SELECT * FROM veldmark_ledger_reserve_new('5650303030303039', '02:56:50:00:00:08', "
             "'line', 8, " +
                 tag + ")",
             "SELECT * FROM veldmark_ledger_enter_voided('5650303030303032', '02:00:00:00:00:09', "
             "'line', 1, 'now', 'x')",
             // Place 1 with its MAC, under a serial number outside the pool's (YYYYYYYY).
             "SELECT * FROM veldmark_ledger_reserve_new('5959595959595959', '02:56:50:00:00:01', "
             "'line', 1, " +
                 tag + ")",
             "SELECT * FROM veldmark_ledger_enter_voided('5959595959595959', '02:56:50:00:00:01', "
             "'line', 1, 'now', 'x')",
             // A board "found" carrying an identity outside every pool (ZZZZZZZZ).
             "SELECT * FROM veldmark_ledger_enter_found('5a5a5a5a5a5a5a5a', '02:00:00:00:00:77', "
             "'line', " +
                 tag + ", 'found')",
             // A state of no list, for its own entry.
             "SELECT veldmark_ledger_settle('bogus-state', 'j', 'x', 'x', 1, 'now', "
             "'5650303030303031')",
         }) {
        SCOPED_TRACE(call);
        const auto done = SqlAs(station, call);
        EXPECT_TRUE(done) << done.reason();
        if (done && !done->empty()) {
            EXPECT_TRUE(done->front().empty() || store::AsText(done->front()[0]).empty())
                << "a place was given: " << store::AsText(done->front()[0]);
        }
    }
    EXPECT_EQ(entries(), before) << "nothing entered, nothing changed";
    // The functions of before, which took a value twice, are gone.
    const auto twice = SqlAs(station,
                             "SELECT veldmark_ledger_settle('voided', 'j', 'x', 'x', 1, 'now', "
                             "'5650303030303031', 'committed')");
    ASSERT_FALSE(twice);
    EXPECT_NE(twice.reason().find("does not exist"), std::string::npos) << twice.reason();
}

class AuditTrail : public LineStoreFixture, public ::testing::WithParamInterface<Engine> {
  protected:
    AuditTrail() : LineStoreFixture(GetParam()) {}
    void SetUp() override { MakeLine(); }
};

// What an engineer decides is noted with who did it, from where and with what command, and what
// was before and after; no one changes or removes a line, not even the store's owner.
TEST_P(AuditTrail, AnEngineersChangesAreNotedAndNothingChangesTheTrail) {
    AddPool(engineer_);
    ASSERT_TRUE(Ran(As(engineer_, "recipe add " + RecipeFile())));
    // Two boards at once: each in a worker of its own, which retires its board's identity.
    MakeBlankBoards("3,4");
    ASSERT_TRUE(Ran(As(engineer_, "provision --board 3,4 --pool line")));
    const auto replaced =
        As(engineer_, "provision --board 3,4 --pool line --replace --reason \"new SPI flash\"");
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err;

    const auto trail = [this] {
        const auto listed = As(engineer_, "--json audit");
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        auto lines = JsonLines(listed.out);
        std::erase_if(lines, [](const auto& line) { return line["type"] != "audit"; });
        return lines;
    };
    const auto lines = trail();
    const auto find = [&lines](const std::string& action) {
        const auto found = std::find_if(lines.begin(), lines.end(),
                                        [&](const auto& line) { return line["action"] == action; });
        return found == lines.end() ? nlohmann::json() : *found;
    };
    ASSERT_GE(lines.size(), 4u);
    std::set<std::string> subjects;
    for (const auto& retired : {lines[0], lines[1]}) {
        EXPECT_EQ(retired["action"], "identity retired") << "newest first";
        subjects.insert(retired["subject"].get<std::string>());
        EXPECT_EQ(retired["before"]["state"], "committed");
        EXPECT_EQ(retired["after"]["state"], "retired");
        EXPECT_EQ(retired["after"]["reason"], "new SPI flash");
        EXPECT_NE(retired["command"].get<std::string>().find(
                      "provision --board 3,4 --pool line --replace --reason new SPI flash"),
                  std::string::npos)
            << retired;
    }
    // What the server wrote itself, and what the program said (a login may set those as it likes).
    EXPECT_EQ(lines[0]["server_vouches"],
              postgres() ? nlohmann::json({"at", "user", "client"}) : nlohmann::json::array());
    EXPECT_EQ(lines[0]["program_said"], postgres()
                                            ? nlohmann::json({"host", "command"})
                                            : nlohmann::json({"at", "user", "host", "command"}));
    EXPECT_EQ(subjects, (std::set<std::string>{"5650303030303031 02:56:50:00:00:00",
                                               "5650303030303032 02:56:50:00:00:01"}));
    const auto retired = lines[0];
    const auto recipe = find("recipe added");
    EXPECT_EQ(recipe["subject"], "krv@1");
    const auto pool = find("pool added");
    EXPECT_EQ(pool["subject"], "line");
    EXPECT_EQ(pool["after"]["serial_format"], "VP{:06}");
    EXPECT_EQ(pool["after"]["size"], 99);
    // As a person reads them: the pool's MACs as addresses, the recipe's settings an object.
    EXPECT_EQ(pool["after"]["mac_first"], "02:56:50:00:00:00") << pool;
    EXPECT_EQ(pool["after"]["mac_last"], "02:56:50:00:00:62") << pool;
    EXPECT_TRUE(recipe["after"]["settings"].is_object()) << recipe;
    const auto text = As(engineer_, "audit").out;
    EXPECT_NE(text.find("\"mac_first\":\"02:56:50:00:00:00\""), std::string::npos) << text;
    for (const auto* line : {&retired, &recipe, &pool}) {
        EXPECT_FALSE((*line)["host"].is_null()) << *line;
        if (postgres()) {
            EXPECT_EQ((*line)["user"], engineer_) << *line;
            EXPECT_EQ((*line)["client"], "127.0.0.1") << *line;
        } else {
            EXPECT_FALSE((*line)["user"].is_null()) << "the system's user, on SQLite";
        }
    }
    if (postgres()) {
        const auto login = std::find_if(lines.begin(), lines.end(), [&](const auto& line) {
            return line["action"] == "login made" && line["subject"] == station_;
        });
        ASSERT_NE(login, lines.end());
        EXPECT_EQ((*login)["user"], owner_);
        EXPECT_EQ((*login)["after"]["role"], "veldmark_station");
        EXPECT_EQ(As(viewer_, "audit").exitCode, 1);
    }
    const auto csv = As(engineer_, "audit --csv");
    EXPECT_EQ(Occurrences(csv.out, "\n"), lines.size() + 1) << csv.out;

    // Nothing changes it: the owner's statements are refused by the trail itself, an engineer's
    // by the privileges it was never given.
    std::vector<std::string> changes = {"UPDATE audit SET action = 'nothing'", "DELETE FROM audit"};
    if (postgres()) {
        changes.emplace_back("TRUNCATE audit");
    }
    const auto asOwner = [this](const std::string& change) {
        if (postgres()) {
            return SqlAs(Url(owner_), change);
        }
        store::SqliteConnection file(store_->url().substr(std::string("sqlite:").size()), false);
        return file.Run(change, {});
    };
    for (const std::string& change : changes) {
        const auto done = asOwner(change);
        ASSERT_FALSE(done) << change;
        EXPECT_NE(done.reason().find("the audit trail is never changed"), std::string::npos)
            << done.reason();
        if (postgres()) {
            EXPECT_FALSE(SqlAs(Url(engineer_), change)) << change;
        }
    }
    EXPECT_EQ(trail(), lines);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, AuditTrail,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return EngineName(info.param); });

}  // namespace
}  // namespace veldmark::test
