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
#include <string>
#include <thread>
#include <vector>

#include "platform/Paths.h"
#include "tests/cli/CommandLineFixture.h"
#include "tests/support/TestStores.h"

namespace veldmark::test {
namespace {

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
            std::size_t refusals = 0;
            for (const auto& line : JsonLines(run.out)) {
                refusals += line["type"] == "error" && line["id"] == 3037 ? 1 : 0;
            }
            EXPECT_EQ(refusals, boards.size() == 1 ? 1u : 2u) << run.out;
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

}  // namespace
}  // namespace veldmark::test
