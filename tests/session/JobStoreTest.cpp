// The record store's row of a job, on both engines: begun before the board is opened, whole at
// the end; a store the operator named that cannot take it refuses the job before any board is
// opened, the station's own file that cannot is told and the job runs; abandoned rows.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/ProcessIdentity.h"
#include "session/JobRows.h"
#include "session/JobSession.h"
#include "session/StationStore.h"
#include "session/UnwrittenRows.h"
#include "store/StoreLocation.h"
#include "tests/session/ImageJobFixture.h"
#include "tests/support/Process.h"
#include "tests/support/TestStores.h"

namespace veldmark {
namespace {

// Runs image jobs through a JobSession with a record store attached, once for each engine, and
// compares the stored row with the JSON-lines record, the display and the device calls. UseStore
// opens a store and enters it in the settings, either as required or as the station's own; Run
// then builds a session from those settings, so UseStore has to come first. Rows reads the result
// back through a separate store object. Failures of the record file and of the store arrive in one
// shared list, told apart by their first word.
class JobStoreTest : public test::ImageJobFixture,
                     public ::testing::WithParamInterface<test::Engine> {
  protected:
    JobStoreTest() {
        settings.path = (dir / "jobs.jsonl").string();
        settings.onFailure = [this](std::int32_t, const std::string& path,
                                    const std::string& reason) {
            failures.push_back("record " + path + ": " + reason);
        };
    }

    // Skipping here keeps the test body from running when the engine cannot be reached. The body
    // can therefore rely on a usable store.
    void SetUp() override {
        if (!stores.available()) {
            GTEST_SKIP() << stores.whyNot();
        }
    }

    // The store at url, as the front end opens it; named (required) or the station's own.
    void UseStore(const std::string& url, bool named) {
        const auto location = store::ParseStoreUrl(url);
        // A failed ASSERT leaves only this helper; the calling test goes on with whatever store
        // was set before.
        ASSERT_TRUE(location.ok()) << location.reason();
        // Assigning db destroys the previous store, and settings hold only a plain pointer to it,
        // so the pointer has to be renewed before the next job.
        db = store::MakeStore(*location);
        settings.store.store = db.get();
        settings.store.required = named;
        settings.store.station = "station-a";
        settings.store.host = "host-a";
        settings.store.onFailure = [this](std::int32_t, const std::string& name,
                                          const std::string& reason) {
            failures.push_back("store " + name + ": " + reason);
        };
    }

    JobOutcome Run() {
        JobSession session(device, display, sdk.string(), settings);
        session.Execute(request, std::vector<std::int32_t>{1});
        // The job runs on the session's worker thread, so the outcome is final only after this
        // wait.
        session.Wait();
        return session.outcome();
    }

    std::vector<store::JobRow> Rows() {
        const auto reader = stores.Make();
        store::HistoryQuery all;
        // A limit of 0 asks for every row, so the tests can count them exactly.
        all.limit = 0;
        const auto rows = reader->Find(all, true);
        EXPECT_TRUE(rows.ok()) << rows.reason();
        // On a failed query the empty list makes the caller's size check fail cleanly, without
        // reading a result that is not there.
        return rows.ok() ? *rows : std::vector<store::JobRow>{};
    }

    bool BoardOpened() const {
        return std::any_of(device.calls.begin(), device.calls.end(),
                           [](const auto& call) { return call.operation == "OpenIPDev"; });
    }

    // Declared before db so that it is destroyed after it: the store object is gone before the
    // test database behind it is taken away.
    test::TestStore stores{GetParam()};
    std::unique_ptr<store::RecordStore> db;
};

TEST_P(JobStoreTest, TheRowRunsFromBeforeTheBoardOpensAndIsWholeAtTheEnd) {
    UseStore(stores.url(), true);
    settings.recipe = {"krv-main", 3};  // as a station runs its jobs
    std::vector<std::string> resultsAtOpen;
    device.afterCall = [this, &resultsAtOpen](const test::DeviceCall& call) {
        if (call.operation == "OpenIPDev") {
            for (const auto& row : Rows()) {
                resultsAtOpen.push_back(row.result + " " + row.recipe);
            }
        }
    };
    const JobOutcome outcome = Run();
    ASSERT_TRUE(outcome.completed);
    EXPECT_EQ(resultsAtOpen, std::vector<std::string>{"running krv-main"});
    EXPECT_TRUE(failures.empty()) << failures.front();
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    const store::JobRow& row = rows[0];
    EXPECT_EQ(row.jobId, LastRecord()["job_id"]) << "one id in the record and the store";
    EXPECT_EQ(row.result, "ok");
    EXPECT_EQ(row.status, "完了...");
    EXPECT_EQ(row.kind, "image");
    EXPECT_EQ(row.recipe, "krv-main");
    EXPECT_EQ(row.recipeVersion, 3);
    EXPECT_EQ(LastRecord()["recipe"], (nlohmann::json{{"name", "krv-main"}, {"version", 3}}));
    EXPECT_EQ(row.station, "station-a");
    EXPECT_EQ(row.process.id, platform::ThisProcess().id);
    EXPECT_NE(row.endedAt, "");
    EXPECT_EQ(row.bytesWritten, outcome.bytesWritten);
    EXPECT_EQ(row.sectorsErased, outcome.sectorsErased);
    ASSERT_TRUE(row.identityAtStart && row.identityAtEnd);
    EXPECT_EQ(row.identityAtStart->serialHex, row.identityAtEnd->serialHex)
        << "the record written back to the NOR flash is the one captured";
    EXPECT_EQ(row.identityAtStart->mac.substr(0, 3), "02:");
    ASSERT_EQ(row.files.size(), 3u);
    EXPECT_EQ(row.files[2].role, "image");
    EXPECT_EQ(row.files[2].sha256, test::kAbcSha256);

    // The record's line alone makes the same row: a station killed between its line and its row
    // completes the row from it at its next start, and sees that the board passed.
    auto fromRecord = JobRowFromRecord(LastRecord());
    ASSERT_TRUE(fromRecord) << fromRecord.reason();
    // What the line does not hold: who wrote the row, which the sweep's own row keeps.
    fromRecord->station = row.station;
    fromRecord->host = row.host;
    fromRecord->process = row.process;
    fromRecord->login = row.login;
    fromRecord->endedAt = row.endedAt;
    // The record's time is to the second, as it has always been.
    EXPECT_EQ(fromRecord->startedAt.substr(0, 19), row.startedAt.substr(0, 19));
    fromRecord->startedAt = row.startedAt;
    EXPECT_EQ(UnwrittenRowLine(*fromRecord), UnwrittenRowLine(row));
}

TEST_P(JobStoreTest, ANamedStoreThatCannotTakeTheRowRefusesTheJobBeforeAnyBoard) {
    // A file in a folder that is not there (a named store's folder is never made); a server
    // nobody runs.
    UseStore(GetParam() == test::Engine::Sqlite
                 ? "sqlite:" + (dir / "no-such-folder" / "store.db").string()
                 : "postgresql://postgres@127.0.0.1:1/veldmark?connect_timeout=2",
             true);
    const JobOutcome outcome = Run();
    EXPECT_FALSE(outcome.started);
    EXPECT_FALSE(BoardOpened());
    ASSERT_EQ(display.errors.size(), 1u);
    EXPECT_EQ(display.errorIds[0], ids::kJobStoreFailed);
    // The operator sees the store's name and a fixed text. The underlying reason goes into the
    // JSON-lines record, which is written even for a refused job.
    EXPECT_EQ(display.errors[0], db->name() + " : 作業記録ｽﾄｱへの書き込みに失敗しました。");
    const auto record = LastRecord();
    EXPECT_EQ(record["result"], "refused");
    EXPECT_EQ(record["errors"][0]["id"], ids::kJobStoreFailed);
    EXPECT_FALSE(record["errors"][0]["reason"].get<std::string>().empty());
}

TEST_P(JobStoreTest, TheStationsOwnStoreThatFailsIsToldAndTheJobRuns) {
    if (GetParam() != test::Engine::Sqlite) {
        GTEST_SKIP() << "the station's own store is a SQLite file";
    }
    // A folder where the file should be: it cannot be opened.
    std::filesystem::create_directory(dir / "folder.db");
    UseStore("sqlite:" + (dir / "folder.db").string(), false);
    const JobOutcome outcome = Run();
    EXPECT_TRUE(outcome.completed);
    EXPECT_EQ(display.status, "完了...");
    // The store could be tried both when the row is begun and when it is ended, but the operator
    // is to hear of it a single time.
    ASSERT_EQ(failures.size(), 1u) << "told once";
    EXPECT_EQ(failures[0].rfind("store sqlite:" + (dir / "folder.db").string() + ": ", 0), 0u)
        << failures[0];
    EXPECT_EQ(LastRecord()["result"], "ok") << "the JSON-lines record as ever";
}

// A full disk (this process's file sizes capped below the store's): the station's own store
// tells it and the job runs; a named one refuses the job before its board. Nothing is lost of
// what the store held.
TEST_P(JobStoreTest, AFullDiskIsToldOrRefusesAsTheStoreWasChosen) {
    if (GetParam() != test::Engine::Sqlite) {
        GTEST_SKIP() << "the server's disk is the server's";
    }
    UseStore(stores.url(), false);
    ASSERT_TRUE(Run().completed);
    ASSERT_EQ(Rows().size(), 1u);
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "the station's own");
        UseStore(stores.url(), named);
        failures.clear();
        device.Restart();
        JobOutcome outcome;
        {
            const test::FileSizeCap diskFull(4096);
            if (!diskFull.active()) {
                GTEST_SKIP() << "this system cannot cap the size of a process's files";
            }
            outcome = Run();
        }
        EXPECT_EQ(outcome.completed, !named);
        EXPECT_EQ(BoardOpened(), !named);
        if (!named) {
            ASSERT_FALSE(failures.empty());
            EXPECT_NE(failures[0].find("store "), std::string::npos) << failures[0];
            // Said in those words, with the file: "disk I/O error" alone says neither.
            EXPECT_NE(failures[0].find("no room to write " + stores.url().substr(7)),
                      std::string::npos)
                << failures[0];
        }
    }
    EXPECT_EQ(Rows().size(), 1u) << "the first row kept, the file whole";
    UseStore(stores.url(), true);
    device.Restart();
    ASSERT_TRUE(Run().completed) << "recorded again once there is room";
    EXPECT_EQ(Rows().size(), 2u);
}

TEST_P(JobStoreTest, TheNextProgramOfTheStationMarksRowsOfGoneProgramsAbandoned) {
    UseStore(stores.url(), true);
    const std::string host = platform::HostName();
    store::JobRow gone, mine, elsewhere;
    for (auto* row : {&gone, &mine, &elsewhere}) {
        row->jobId = row == &gone ? "gone" : row == &mine ? "mine" : "elsewhere";
        row->station = row == &elsewhere ? "station-b" : "station-a";
        row->host = host;
        row->program = "veldmark-cli";
        row->kind = "image";
        row->startedAt = store::NowUtc();
        const auto self = platform::ThisProcess();
        row->process = row == &gone ? store::ProcessTag{self.id, self.start + "-before"}
                                    : store::ProcessTag{self.id, self.start};
        ASSERT_TRUE(db->BeginJob(*row).ok());
    }
    elsewhere.process.start += "-before";
    // A gone program whose job had ended, its record line written but its row not completed.
    UseStore(stores.url(), true);
    store::JobRow ended = gone;
    ended.jobId = "ended";
    ended.recipe = "krv-main";
    ended.recipeVersion = 3;
    ASSERT_TRUE(db->BeginJob(ended).ok());
    test::WriteText(settings.path,
                    "{\"time\":\"2026-12-16T10:00:00Z\",\"job_id\":\"ended\","
                    "\"program\":\"veldmark-cli\",\"board\":1,\"job\":\"image\","
                    "\"result\":\"ok\",\"seconds\":1.5,"
                    "\"identity_at_end\":{\"serial\":\"564d303030303037\",\"serial_valid\":true,"
                    "\"mac\":\"02:56:4d:00:00:07\",\"mac_valid\":true},"
                    "\"recipe\":{\"name\":\"krv-main\",\"version\":3}}\n");
    const StationStore opened =
        OpenStationStore(stores.url(), std::string("station-a"), settings.path);
    EXPECT_EQ(opened.problem, "");
    EXPECT_EQ(opened.abandoned, 1);
    EXPECT_EQ(opened.completed, 1);
    std::map<std::string, std::string> results;
    for (const auto& row : Rows()) {
        results[row.jobId] = row.result;
    }
    EXPECT_EQ(results, (std::map<std::string, std::string>{{"gone", "abandoned"},
                                                           {"ended", "ok"},
                                                           {"mine", "running"},
                                                           {"elsewhere", "running"}}));
    // The board the completed row names passed: a station's next start leaves it alone.
    const auto passed = db->PassedVersion("564d303030303037", "krv-main");
    ASSERT_TRUE(passed) << passed.reason();
    EXPECT_EQ(*passed, std::optional<std::int64_t>(3));
}

// Runs each test once per engine, with the engine's name in the test's name in place of a number.
INSTANTIATE_TEST_SUITE_P(BothEngines, JobStoreTest,
                         ::testing::Values(test::Engine::Sqlite, test::Engine::Postgres),
                         [](const auto& info) { return test::EngineName(info.param); });

}  // namespace
}  // namespace veldmark
