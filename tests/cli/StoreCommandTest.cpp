// The record store through the command, on both engines: every job's row and its history, the
// summary, earlier records brought in, a store that cannot be reached, and programs killed in
// the middle of their jobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Paths.h"
#include "store/Schema.h"
#include "tests/cli/CommandLineFixture.h"
#include "tests/support/FakePrinter.h"
#include "tests/support/TestStores.h"

namespace veldmark::test {
namespace {

// A pg_dump's statements run on store, one at a time: its comments and psql's own commands
// left out.
void LoadDump(const TestStore& store, const std::string& path) {
    std::istringstream dump(ReadText(platform::PathFromUtf8(path)));
    std::string statement;
    // Each statement runs on a connection of its own, so the dump's SET check_function_bodies
    // does not hold for its functions (which it makes before their tables): they are made once
    // the tables are there, before the triggers that call them.
    std::vector<std::string> functions;
    const auto run = [&](const std::string& sql) {
        if (sql.starts_with("CREATE FUNCTION")) {
            functions.push_back(sql);
            return;
        }
        if (sql.starts_with("CREATE TRIGGER")) {
            for (const std::string& function : functions) {
                store.Sql(function);
            }
            functions.clear();
        }
        store.Sql(sql);
    };
    for (std::string line; std::getline(dump, line);) {
        if (line.empty() || line.starts_with("--") || line.starts_with("\\")) {
            continue;
        }
        statement += line + "\n";
        if (line.ends_with(";")) {
            run(statement);
            statement.clear();
        }
    }
    for (const std::string& function : functions) {
        store.Sql(function);
    }
    ASSERT_TRUE(statement.empty()) << "the dump ends inside a statement: " << statement;
}

class StoreCommand : public CommandLine, public ::testing::WithParamInterface<Engine> {
  protected:
    void SetUp() override {
        if (!stores.available()) {
            GTEST_SKIP() << stores.whyNot();
        }
    }

    // The command on this test's store.
    ProgramRun On(const std::string& arguments) {
        return Cli("--store " + stores.url() + " " + arguments);
    }

    // Every job of the store as history --json gives it.
    std::vector<nlohmann::json> Jobs(const std::string& filters = "") {
        const auto run = On("--json history --limit 0 " + filters);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::vector<nlohmann::json> jobs;
        for (const auto& line : JsonLines(run.out)) {
            if (line["type"] == "job") {
                jobs.push_back(line);
            }
        }
        return jobs;
    }

    TestStore stores{GetParam()};
};

TEST_P(StoreCommand, EveryJobIsInTheHistoryWithItsFilesAndIdentity) {
    ASSERT_EQ(On("write --board 1 --system-data --u-boot " + small).exitCode, 0);
    ASSERT_EQ(On("verify --board 1 --u-boot " + small).exitCode, 0);
    ASSERT_EQ(On("read --board 1 --spi " + (dir / "spi.out").string()).exitCode, 0);
    ASSERT_EQ(On("write --board 9 --u-boot " + small).exitCode, 1);  // no such board

    const auto jobs = Jobs("--serial VM000001");
    ASSERT_EQ(jobs.size(), 1u) << "verify and read capture no identity";
    const nlohmann::json& job = jobs[0];
    const auto record =
        JsonLines(ReadText(dir / "state" / "veldmark" / "jobs.jsonl"), false).front();
    EXPECT_EQ(job["job_id"], record["job_id"]);
    EXPECT_EQ(job["job"], "image");
    EXPECT_EQ(job["result"], "ok");
    EXPECT_EQ(job["status"], "完了...");
    EXPECT_EQ(job["identity"]["serial_text"], "VM000001");
    EXPECT_EQ(job["identity_at_end"]["mac"], "02:56:4d:00:00:01");
    EXPECT_GT(job["bytes_written"].get<std::uint64_t>(), 0x30000u);
    ASSERT_EQ(job["files"].size(), record["files"].size());
    for (std::size_t i = 0; i < record["files"].size(); ++i) {
        EXPECT_EQ(job["files"][i]["sha256"], record["files"][i]["sha256"]);
        EXPECT_EQ(job["files"][i]["path"], record["files"][i]["path"]);
    }
    std::multiset<std::string> kinds;
    for (const auto& each : Jobs()) {
        kinds.insert(each["job"].get<std::string>() + " " + each["result"].get<std::string>());
    }
    EXPECT_EQ(kinds,
              (std::multiset<std::string>{"image ok", "verify ok", "read ok", "image refused"}));
    EXPECT_EQ(Jobs("--board 9 --result refused").size(), 1u);
    EXPECT_EQ(Jobs("--mac 02-56-4D-00-00-01").size(), 1u);
    EXPECT_EQ(Jobs("--since 2000-01-01 --until 2001-01-01").size(), 0u);

    // A table for people, the summary, and CSV for spreadsheets.
    const auto table = On("history --serial VM000001");
    EXPECT_EQ(table.exitCode, 0);
    EXPECT_NE(table.out.find("STARTED (UTC)"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("VM000001 02:56:4d:00:00:01"), std::string::npos) << table.out;
    const auto summary = On("--json history --summary");
    EXPECT_EQ(summary.exitCode, 0) << summary.err;
    const auto counts = JsonLines(summary.out).front();
    EXPECT_EQ(counts["jobs"], 4);
    EXPECT_EQ(counts["results"]["ok"], 3);
    EXPECT_EQ(counts["results"]["refused"], 1);
    const auto csv = On("history --csv --serial VM000001");
    EXPECT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_EQ(csv.out.rfind("job_id,started,ended,seconds,station,", 0), 0u) << csv.out;
    // (Its CR LF line ends are read as "\n" here.)
    const std::string row = record["job_id"].get<std::string>() + ",";
    EXPECT_NE(csv.out.find(row), std::string::npos) << csv.out;
    EXPECT_EQ(csv.out[csv.out.find(row) - 1], '\n') << "the first field of a line";
    // The files, one a line, in one field in quotes.
    EXPECT_NE(csv.out.find(",\"spi-boot 0x00000000 "), std::string::npos) << csv.out;
    // For a spreadsheet on Windows, UTF-8's byte-order mark first, and nothing else changed.
    const auto marked = On("history --csv --bom --serial VM000001");
    EXPECT_EQ(marked.out, "\xEF\xBB\xBF" + csv.out);
    EXPECT_NE(On("history --bom").exitCode, 0) << "--bom needs --csv";
}

TEST_P(StoreCommand, EarlierRecordsAreBroughtInOnce) {
    ASSERT_EQ(Cli("write --board 1 --system-data --u-boot " + small).exitCode, 0);
    const std::string earlier = ReadText(dir / "state" / "veldmark" / "jobs.jsonl");
    // A line of an older version (no job id), a line cut short and a line of another program.
    const std::string older =
        R"({"time":"2026-11-30T08:00:00Z","program":"veldmark","version":"0.0.9","board":2,)"
        R"("job":"sdk-restore","options":{},"files":[],"identity":null,"result":"failed",)"
        R"("status":"x","errors":[],"seconds":3.25})";
    WriteText(dir / "earlier.jsonl", earlier + older + "\n" +
                                         R"({"time":"2026-11-30T08:00:00Z","prog)" + "\n" +
                                         R"({"hello":"world"})" + "\n");
    const std::string import = "--json history --import " + (dir / "earlier.jsonl").string();
    for (const int already : {0, 2}) {
        SCOPED_TRACE(already == 0 ? "first" : "again");
        const auto run = On(import);
        EXPECT_EQ(run.exitCode, 1) << "lines were skipped: " << run.err;
        std::vector<nlohmann::json> skipped;
        nlohmann::json outcome;
        for (const auto& line : JsonLines(run.out)) {
            if (line["type"] == "skipped") {
                skipped.push_back(line);
            } else if (line["type"] == "import") {
                outcome = line;
            }
        }
        ASSERT_EQ(skipped.size(), 2u) << run.out;
        EXPECT_EQ(skipped[0]["line"], 3);
        EXPECT_EQ(skipped[1]["line"], 4);
        EXPECT_EQ(outcome["imported"], 2 - already);
        EXPECT_EQ(outcome["already"], already);
    }
    const auto jobs = Jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[1]["result"], "failed");
    EXPECT_EQ(jobs[1]["started"], "2026-11-30T08:00:00.000Z");
    EXPECT_EQ(jobs[1]["ended"], "2026-11-30T08:00:03.250Z");
}

// history takes a serial number and a MAC in every spelling the program prints or takes, and
// refuses as a usage error what it cannot read, with what was given and the spellings it takes.
TEST_P(StoreCommand, HistoryFindsEverySpellingAndRefusesWhatItCannotRead) {
    ASSERT_EQ(On("write --board 1 --system-data --u-boot " + small).exitCode, 0);
    const std::string today = Jobs().front()["started"].get<std::string>().substr(0, 10);
    for (const std::string& filter : std::vector<std::string>{
             "--serial VM000001", "--serial 564d303030303031", "--serial 564D303030303031",
             "--serial \"56 4d 30 30 30 30 30 31\"", "--mac 02:56:4d:00:00:01",
             "--mac 02-56-4D-00-00-01", "--mac \"02 56 4d 00 00 01\"", "--mac 0256.4d00.0001",
             "--mac 02564d000001", "--until " + today, "--since " + today + " --until " + today}) {
        EXPECT_EQ(Jobs(filter).size(), 1u) << filter;
    }
    const struct {
        std::string filter;
        std::string said;
    } refused[] = {
        {"--serial \"\"",
         "--serial: '' is no serial number: give its text (VM000001), its 8 bytes "
         "in hex (564d303030303031) or as identity shows them"},
        {"--serial VM0000001", "'VM0000001' is longer than a serial number's 8 bytes"},
        {"--mac \"\"", "--mac: '' is not a MAC address: give 02:56:4d:00:00:01, "},
        {"--mac 02:56:4d:00:00", "'02:56:4d:00:00' is not a MAC address"},
        {"--mac zz:zz:zz:zz:zz:zz", "'zz:zz:zz:zz:zz:zz' is not a MAC address"},
        {"--mac 02:56-4d:00:00:01", "is not a MAC address"},
        {"--station \"\"", "--station: '' names no station"},
        {"--since 2026-02-30", "--since: '2026-02-30' is not a UTC time"},
        {"--until 2026-13-01", "--until: '2026-13-01' is not a UTC time"},
        {"--since 2026-12-02 --until 2026-12-01", "--since: is not before --until"},
        {"--limit x", "--limit: 'x' is not a number of jobs: give a whole number, 0 for all"},
        {"--limit -1", "--limit: '-1' is not a number of jobs"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.filter);
        const auto run = On("history " + c.filter);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

INSTANTIATE_TEST_SUITE_P(BothEngines, StoreCommand,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return EngineName(info.param); });

// A store the operator named that cannot be reached refuses every job before its board is
// opened, and says which store without its password; one that cannot be read as a URL too.
TEST_F(CommandLine, ANamedStoreThatCannotTakeTheRowRefusesEveryJobBeforeItsBoard) {
    const struct {
        std::string store;
        std::string said;  // in the message
    } cases[] = {
        {"postgresql://line:s3cret@127.0.0.1:1/veldmark?connect_timeout=2",
         "postgresql://line:***@127.0.0.1:1"},
        {"sqlite:" + (dir / "no-such-folder" / "store.db").string(), "no-such-folder"},
        {"mysql://line:s3cret@db/veldmark",
         "mysql://line:***@db/veldmark : 作業記録ｽﾄｱへの書き込みに失敗しました。"},
        {"sqlite:", "no file named"},
    };
    for (const auto& c : cases) {
        for (const std::string boards : {"1", "1,2"}) {
            SCOPED_TRACE(c.store + " on " + boards);
            WriteText(bench / "calls.log", "");
            const auto run = Cli("--json --store " + c.store + " write --board " + boards +
                                 " --system-data --u-boot " + small);
            EXPECT_EQ(run.exitCode, 1) << run.err;
            EXPECT_EQ(ReadText(bench / "calls.log").find("OpenIPDev"), std::string::npos);
            EXPECT_NE(run.err.find(" : 作業記録ｽﾄｱへの書き込みに失敗しました。\n"),
                      std::string::npos)
                << run.err;
            EXPECT_NE(run.err.find("  reason: "), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("s3cret"), std::string::npos) << run.err;
            EXPECT_EQ(run.out.find("s3cret"), std::string::npos) << run.out;
            // A password on the command line is warned of, the others are not.
            EXPECT_EQ(
                run.err.find("warning: the command line carries a password") != std::string::npos,
                c.store.find("s3cret") != std::string::npos)
                << run.err;
            std::size_t refusals = 0;
            for (const auto& line : JsonLines(run.out)) {
                refusals += line["type"] == "error" && line["id"] == 3037 ? 1 : 0;
            }
            EXPECT_EQ(refusals, boards.size() == 1 ? 1u : 2u) << run.out;
        }
    }
}

// A machine that stands in for a line's store over the network, refusing TLS and asking for the
// password in the clear: a URL that names no TLS is reached over verified TLS, and one that names
// TLS that verifies nothing proves its password by SCRAM bound to TLS, so it never learns the
// password; one that also says channel_binding=disable in so many words goes on in the clear.
TEST_F(CommandLine, AStoreOverTheNetworkIsReachedOverVerifiedTlsUnlessItsUrlSaysOtherwise) {
    test::FakePrinter fake([](const std::string& got) -> std::string {
        const auto length = [&got](std::size_t at) {
            return at + 4 > got.size() ? 0u
                                       : (static_cast<unsigned char>(got[at]) << 24u |
                                          static_cast<unsigned char>(got[at + 1]) << 16u |
                                          static_cast<unsigned char>(got[at + 2]) << 8u |
                                          static_cast<unsigned char>(got[at + 3]));
        };
        // Each request for TLS or GSSAPI's encryption (8 bytes each) is refused.
        std::size_t startup = 0;
        while (got.size() >= startup + 8 && length(startup) == 8 &&
               got.compare(startup + 4, 3, "\x04\xd2\x16") == 0) {
            startup += 8;
            if (got.size() == startup) {
                return "N";
            }
        }
        const std::size_t password = startup + length(startup);
        if (got.size() == password) {
            return std::string("R\0\0\0\x08\0\0\0\x03", 9);  // the password, in the clear
        }
        if (got.size() > password && got.size() == password + 1 + length(password + 1)) {
            const std::string fields = std::string("SFATAL\0C28P01\0Mno\0\0", 20);
            const auto size = static_cast<char>(4 + fields.size());
            return std::string("E\0\0\0", 4) + size + fields;
        }
        return "";
    });
    ASSERT_NE(fake.port(), 0) << "no port to listen on";
    const std::string url =
        "postgresql://station:s3cret@line-db.invalid:" + std::to_string(fake.port()) +
        "/line?hostaddr=127.0.0.1";
    // What the fake was sent, once each connection the program made has ended.
    const auto connections = [&fake](std::size_t before) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (fake.labels().size() <= before && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::string sent;
        const auto received = fake.labels();
        for (std::size_t i = before; i < received.size(); ++i) {
            sent += received[i];
        }
        return std::pair{received.size(), sent};
    };
    const auto verified = Cli("--store " + url + " history");
    EXPECT_EQ(verified.exitCode, 1) << verified.err;
    EXPECT_NE(verified.err.find("SSL"), std::string::npos) << verified.err;
    EXPECT_NE(verified.err.find("sslmode=prefer"), std::string::npos) << verified.err;
    EXPECT_EQ(verified.err.find("s3cret"), std::string::npos) << verified.err;
    const auto [made, sent] = connections(0);
    EXPECT_GT(made, 0u) << "the program never reached the fake";
    EXPECT_EQ(sent.find("s3cret"), std::string::npos) << "the password was told";

    // TLS that verifies nothing: the password is proven by SCRAM bound to TLS or not at all.
    const auto prefer = Cli("--store " + url + "&sslmode=prefer history");
    EXPECT_EQ(prefer.exitCode, 1) << prefer.err;
    EXPECT_NE(prefer.err.find("channel_binding=disable"), std::string::npos) << prefer.err;
    const auto [preferred, toldPreferred] = connections(made);
    EXPECT_GT(preferred, made) << "the program never reached the fake";
    EXPECT_EQ(toldPreferred.find("s3cret"), std::string::npos) << "the password was told";
    // The way back in so many words goes in the clear.
    const auto clear = Cli("--store " + url + "&sslmode=prefer&channel_binding=disable history");
    EXPECT_EQ(clear.exitCode, 1) << clear.err;
    EXPECT_NE(connections(preferred).second.find("s3cret"), std::string::npos)
        << "the way back goes in the clear";
}

// The commands that only read a store never make one, never bring its schema up, and leave a
// store file no one may write as it is.
TEST_F(CommandLine, ReadersNeverMakeOrChangeAStore) {
    const fs::path missing = dir / "mistyped.db";
    for (const std::string command : {"history", "pool list", "pool show line"}) {
        SCOPED_TRACE(command);
        const auto run = Cli("--store sqlite:" + missing.string() + " " + command);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(
            run.err.find("sqlite:" + missing.string() + ": no record store at " + missing.string()),
            std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::exists(missing)) << "no store made";
    }

    // A store file no one may write: read, not a byte changed.
    const fs::path file = dir / "line.db";
    const std::string store = "--store sqlite:" + file.string();
    ASSERT_EQ(Cli(store + " write --board 1 --system-data --u-boot " + small).exitCode, 0);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto before = ReadBytes(file);
    const auto read = Cli("--json " + store + " history --serial VM000001");
    EXPECT_EQ(read.exitCode, 0) << read.err;
    const auto lines = JsonLines(read.out);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const auto& line) { return line["type"] == "job"; }),
              1)
        << read.out;
    EXPECT_EQ(ReadBytes(file), before);
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
}

// A store of each earlier version, made by the program of that version
// (tests/data/stores/make-store.sh), with jobs, a pool and its ledger: a reader refuses it and
// leaves it as it is; a program that may write it brings it up to date, keeping every row and
// every ledger entry. SQLite's are the store files themselves; PostgreSQL's, their dumps.
TEST_P(StoreCommand, AStoreOfAnEarlierVersionIsBroughtUpToDateKeepingItsRows) {
    const struct {
        int version;
        std::size_t jobs;
        int committed, retired, free;  // pool line's ledger; -1: no pools then
    } versions[] = {
        // An image job on board 1 (VM000001); a failed verify and an image job on board 2.
        {1, 3, -1, -1, -1},
        // An image job on board 1 (VM000001); boards 3 and 4 provisioned, 4 then reworked.
        {2, 4, 2, 1, 96},
        // As 2, with board 1's identity held as found on it when the pool was added (its serial
        // number and its MAC hold two places); and board 5 written carrying VM000050, found too.
        {3, 5, 4, 1, 93},
        // As 3, with recipe krv-main added as its version 1.
        {4, 5, 4, 1, 93},
        // As 4, with station line-1's heartbeat (stopped).
        {5, 5, 4, 1, 93},
        // As 5.
        {6, 5, 4, 1, 93},
        // As 6.
        {7, 5, 4, 1, 93},
        // As 7.
        {8, 5, 4, 1, 93},
        // As 8.
        {9, 5, 4, 1, 93},
        // As 9.
        {10, 5, 4, 1, 93},
        // As 10.
        {11, 5, 4, 1, 93},
    };
    for (const auto& c : versions) {
        SCOPED_TRACE("schema " + std::to_string(c.version));
        const TestStore saved(GetParam());
        const fs::path data = fs::path(VELDMARK_SOURCE_DIR) / "tests" / "data" / "stores" /
                              ("schema-" + std::to_string(c.version));
        const std::string url = saved.url();
        fs::path file;  // SQLite's
        if (GetParam() == Engine::Sqlite) {
            file = platform::PathFromUtf8(url.substr(std::string("sqlite:").size()));
            fs::copy_file(data.string() + ".sqlite", file, fs::copy_options::overwrite_existing);
        } else {
            LoadDump(saved, data.string() + ".sql");
        }
        const std::string store = "--store " + url + " ";
        std::vector<std::uint8_t> before;
        if (!file.empty()) {
            before = ReadBytes(file);
        }
        const auto refused = Cli(store + "history");
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_NE(refused.err.find("its schema is version " + std::to_string(c.version) +
                                   ", older than this program's"),
                  std::string::npos)
            << refused.err;
        EXPECT_NE(refused.err.find("a program that may write it"), std::string::npos);
        if (!file.empty()) {
            EXPECT_EQ(ReadBytes(file), before) << "a reader changes nothing";
        }

        // A writer opens it: brought up to date, every row kept.
        ASSERT_EQ(Cli(store + "pool add other --serial-format VX{:06} --first 1 --last 9 "
                              "--mac-first 02:58:00:00:00:00 --mac-last 02:58:00:00:00:08")
                      .exitCode,
                  0);
        const auto history = Cli("--json " + store + "history --limit 0");
        EXPECT_EQ(history.exitCode, 0) << history.err;
        const auto lines = JsonLines(history.out);
        EXPECT_EQ(static_cast<std::size_t>(
                      std::count_if(lines.begin(), lines.end(),
                                    [](const auto& line) { return line["type"] == "job"; })),
                  c.jobs);
        // A row of before the store's own times was taken when its station says it started.
        for (const auto& line : lines) {
            if (line["type"] == "job" && c.version < 9) {
                EXPECT_EQ(line["stored"], line["started"]) << line.dump();
            }
        }
        const auto image =
            JsonLines(Cli("--json " + store + "history --serial VM000001 --board 1").out);
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(image.front()["job"], "image");
        EXPECT_EQ(image.front()["identity"]["mac"], "02:56:4d:00:00:01");
        EXPECT_FALSE(image.front()["files"].empty());
        if (c.committed < 0) {
            continue;
        }
        const auto pool = JsonLines(Cli("--json " + store + "pool show line").out).front();
        EXPECT_EQ(pool["committed"], c.committed) << pool;
        EXPECT_EQ(pool["retired"], c.retired);
        EXPECT_EQ(pool["free"], c.free);
        if (c.version >= 4) {
            const auto recipe = JsonLines(Cli("--json " + store + "recipe show krv-main").out);
            ASSERT_FALSE(recipe.empty());
            EXPECT_EQ(recipe.front()["version"], 1);
            EXPECT_EQ(recipe.front()["files"].size(), 3u);
        }
        if (c.version >= 5) {
            auto stations = JsonLines(Cli("--json " + store + "stations").out);
            std::erase_if(stations, [](const auto& line) { return line["type"] != "station"; });
            ASSERT_EQ(stations.size(), 1u);
            EXPECT_EQ(stations.front()["station"], "line-1");
            EXPECT_EQ(stations.front()["state"], "stopped");
        }
    }
}

// The station's own store that cannot be written: said, and the job runs as ever.
TEST_F(CommandLine, TheStationsOwnStoreThatFailsIsToldAndTheJobRuns) {
    fs::create_directories(dir / "state" / "veldmark" / "veldmark.db");  // a folder in its place
    const auto run = Cli("--json write --board 1 --system-data --u-boot " + small);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto lines = JsonLines(run.out);
    const auto told = std::count_if(lines.begin(), lines.end(), [](const auto& line) {
        return line["type"] == "error" && line.contains("store");
    });
    EXPECT_EQ(told, 1) << run.out;
    EXPECT_EQ(lines.back()["result"], "ok");
}

// Programs killed (SIGKILL) at random moments of their jobs: every board opened had its row
// first; after the next start no row is left running, each is complete or abandoned; every
// program that ended by itself left a complete row; no row twice.
TEST_P(StoreCommand, KilledProgramsLeaveOneRowEachCompleteOrAbandoned) {
    const int jobs = std::stoi(platform::GetEnv("VELDMARK_TEST_KILLED_JOBS").value_or("200"));
    WriteText(bench / "calls.log", "");
    const std::string job = Environment() + VELDMARK_CLI_PATH + " --store " + stores.url() +
                            " write --board 1 --uimage " + small;
    // How long a job takes here: the kills fall within it.
    const auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(RunProgram(job, dir.path()).exitCode, 3);
    const auto took = std::chrono::steady_clock::now() - before;
    std::mt19937 random(20261216);
    std::uniform_int_distribution<long long> when(
        0, std::chrono::duration_cast<std::chrono::microseconds>(took).count() * 3 / 2);
    int finished = 1;
    for (int i = 1; i < jobs; ++i) {
        StartedProgram program(job, dir.path());
        ASSERT_TRUE(program.process().started()) << program.process().startError();
        std::this_thread::sleep_for(std::chrono::microseconds(when(random)));
        program.process().Kill();
        finished += program.Finish().exitCode == 3 ? 1 : 0;
    }
    const auto rows = Jobs();  // the next start: this station's rows of gone programs swept
    std::set<std::string> ids;
    std::size_t complete = 0;
    for (const auto& row : rows) {
        EXPECT_NE(row["result"], "running") << row.dump();
        ids.insert(row["job_id"].get<std::string>());
        complete += row["result"] == "warnings" ? 1 : 0;
    }
    EXPECT_EQ(ids.size(), rows.size()) << "no row twice";
    EXPECT_GE(complete, static_cast<std::size_t>(finished));
    EXPECT_GE(rows.size(), Occurrences(ReadText(bench / "calls.log"), "OpenIPDev"))
        << "a row for every board opened";
    EXPECT_LE(rows.size(), static_cast<std::size_t>(jobs));
    std::cout << jobs << " jobs, " << finished << " ended by themselves, " << rows.size()
              << " rows, " << complete << " complete\n";
}

// A job killed in the middle of its erases is found by the board it touched: its row learned
// the identity before the first erase, and is abandoned after the station's next start.
TEST_P(StoreCommand, AJobKilledMidEraseIsFoundByItsBoard) {
    PaceSectorErases("100000");
    const std::string image = Image("two-mib.bin", 0x200000, 3);
    StartedProgram job(Environment() + VELDMARK_CLI_PATH + " --store " + stores.url() +
                           " write --board 1 --uimage " + image,
                       dir.path());
    ASSERT_TRUE(job.process().started()) << job.process().startError();
    WaitForOutput(job, "ｾｸﾀ消去");
    job.process().Kill();
    job.Finish();
    fs::remove(bench / "config");
    ASSERT_EQ(On("identity --board 2").exitCode, 0);  // the station's next start
    const auto jobs = Jobs("--serial VM000001");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]["result"], "abandoned");
    EXPECT_EQ(jobs[0]["identity"]["mac"], "02:56:4d:00:00:01");
}

}  // namespace
}  // namespace veldmark::test

namespace veldmark::test {
namespace {

// The line's PostgreSQL server stopped in the middle of a run (a server of this test's own, so
// that no other test loses its server): the jobs that cannot be recorded are refused with no
// board touched; a job under way when it stops finishes, its row completed once the server is
// back; then jobs are recorded again, and no row is lost.
TEST_F(CommandLine, AServerStoppedMidRunRefusesJobsUntilItIsBack) {
    if (RunProgram("bash -c true", dir.path()).exitCode != 0) {
        GTEST_SKIP() << "no bash to start a PostgreSQL server of the test's own (on Windows)";
    }
    if (!TestPostgresUrl()) {
        GTEST_SKIP() << "no PostgreSQL server for the tests (scripts/test.sh starts one)";
    }
    const std::string server = "bash " VELDMARK_SOURCE_DIR "/scripts/test-postgres.sh";
    const std::string data = (dir / "server").string();
    const auto started = RunProgram(server + " start " + data, dir.path());
    ASSERT_EQ(started.exitCode, 0) << started.err;
    struct Stop {
        std::function<void()> stop;
        ~Stop() { stop(); }
    } stopAtTheEnd{[&] { RunProgram(server + " stop " + data, dir.path()); }};
    const std::string url = started.out.substr(0, started.out.find('\n'));
    const auto job = [&](const std::string& boardAndImage) {
        return Cli("--json --store " + url + " write --board " + boardAndImage);
    };
    const auto opens = [&] { return Occurrences(ReadText(bench / "calls.log"), "OpenIPDev"); };
    WriteText(bench / "calls.log", "");

    ASSERT_EQ(job("1 --system-data --u-boot " + small).exitCode, 0);

    // Stopped while a job erases its sectors: the job finishes; its row's end cannot be
    // written, which is said.
    PaceSectorErases("100000");
    const std::string image = Image("two-mib.bin", 0x200000, 3);
    StartedProgram underWay(Environment() + VELDMARK_CLI_PATH + " --json --store " + url +
                                " write --board 2 --uimage " + image,
                            dir.path());
    ASSERT_TRUE(underWay.process().started()) << underWay.process().startError();
    WaitForOutput(underWay, "ｾｸﾀ消去");
    ASSERT_EQ(RunProgram(server + " stop " + data, dir.path()).exitCode, 0);
    const auto finished = underWay.Finish();
    EXPECT_EQ(finished.exitCode, 3) << finished.err;  // board 2 has no identity at its Linux place
    EXPECT_NE(finished.out.find("\"store\""), std::string::npos) << "told: " << finished.out;
    fs::remove(bench / "config");

    // Stopped: refused, no board opened.
    const std::size_t opened = opens();
    const auto refused = job("1 --system-data --u-boot " + small);
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_NE(refused.err.find("作業記録ｽﾄｱへの書き込みに失敗しました。"), std::string::npos)
        << refused.err;
    EXPECT_EQ(opens(), opened) << "no board opened";

    // Back: recorded again; the job that was under way has its row completed from its record.
    ASSERT_EQ(RunProgram(server + " start " + data, dir.path()).exitCode, 0);
    const auto again = job("1 --system-data --u-boot " + small);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    const auto history = Cli("--json --store " + url + " history --limit 0");
    std::map<std::string, int> results;
    for (const auto& line : JsonLines(history.out)) {
        if (line["type"] == "job") {
            ++results[line["result"].get<std::string>()];
        }
    }
    EXPECT_EQ(results, (std::map<std::string, int>{{"ok", 2}, {"warnings", 1}}))
        << history.out << history.err;
}

// store setup says what became of the schema: made on a new store, brought up from the
// version of an older one, or up to date.
TEST_F(CommandLine, StoreSetupSaysWhatBecameOfTheSchema) {
    const std::string version = "version " + std::to_string(store::kSchemaVersion);
    const fs::path older = dir / "older.db";
    fs::copy_file(fs::path(VELDMARK_SOURCE_DIR) / "tests" / "data" / "stores" /
                      ("schema-" + std::to_string(store::kSchemaVersion - 1) + ".sqlite"),
                  older);
    const struct {
        std::string store;
        std::string said;
    } cases[] = {
        {"sqlite:" + (dir / "new.db").string(), "schema: made, " + version},
        {"sqlite:" + (dir / "new.db").string(), "schema: " + version + " (up to date)"},
        {"sqlite:" + older.string(), "schema: brought up from version " +
                                         std::to_string(store::kSchemaVersion - 1) + " to " +
                                         version},
    };
    for (const auto& c : cases) {
        const auto run = Cli("--store " + c.store + " store setup");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << c.store << ":\n" << run.out;
    }
}

}  // namespace
}  // namespace veldmark::test
