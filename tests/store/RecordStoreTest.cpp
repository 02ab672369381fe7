// The record store on both engines, by the same cases: a job begun and ended and found again,
// texts of any bytes, abandoned rows, imports, summaries, the schema's version, and several
// writers at once.
#include "store/RecordStore.h"

#include <gtest/gtest.h>

#include <thread>

#include "store/StoreLocation.h"
#include "store/postgres/PostgresConnection.h"
#include "tests/support/TestStores.h"

namespace veldmark::test {
namespace {

using store::HistoryQuery;
using store::JobRow;

class RecordStoreTest : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        if (!stores.available()) {
            GTEST_SKIP() << stores.whyNot();
        }
        db = stores.Make();
        const auto opened = db->Open();
        ASSERT_TRUE(opened.ok()) << opened.reason();
    }

    // A finished image job on board 1 of station-a, its identity "VM000001".
    static JobRow Job(const std::string& id,
                      const std::string& startedAt = "2026-12-16T10:00:00.000Z") {
        JobRow row;
        row.jobId = id;
        row.station = "station-a";
        row.host = "host-a";
        row.program = "veldmark-cli";
        row.version = "0.1.0";
        row.process = {4242, "boot/1234"};
        row.board = 1;
        row.kind = "image";
        row.options = R"({"chip_erase":false,"verify":true})";
        row.startedAt = startedAt;
        row.identityAtStart =
            store::IdentitySeen{"564d303030303031", "VM000001", true, "02:56:4d:00:00:01", true};
        return row;
    }

    static JobRow Ended(JobRow row, const std::string& result = "ok") {
        row.endedAt = "2026-12-16T10:00:02.500Z";
        row.seconds = 2.5;
        row.result = result;
        row.status = "完了...";
        row.messages = "[]";
        row.identityAtEnd = row.identityAtStart;
        row.bytesWritten = 0x230000;
        row.sectorsErased = 18;
        row.verified = true;
        row.files = {
            {"image", 2, "/images/uImage", "0x00200000", 196608, std::string(64, 'a')},
            {"spi-boot", 0, "/sdk/tq5spiboot.bin", "0x00000000", 4096, std::string(64, 'b')}};
        return row;
    }

    // A query with one filter set (GCC 12 warns of every member a designated initializer leaves
    // out).
    template <typename Set>
    static HistoryQuery Query(Set set) {
        HistoryQuery query;
        set(query);
        return query;
    }

    std::vector<JobRow> Find(const HistoryQuery& query, bool withFiles = false) {
        const auto found = db->Find(query, withFiles);
        EXPECT_TRUE(found.ok()) << found.reason();
        return found.ok() ? *found : std::vector<JobRow>{};
    }

    TestStore stores{GetParam()};
    std::unique_ptr<store::RecordStore> db;
};

TEST_P(RecordStoreTest, AJobIsRunningFromItsStartAndWholeAtItsEnd) {
    const JobRow begun = Job("11111111-1111-4111-8111-111111111111");
    ASSERT_TRUE(db->BeginJob(begun).ok());
    auto found = Find({});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].result, "running");
    EXPECT_EQ(found[0].endedAt, "");
    ASSERT_TRUE(found[0].identityAtStart);
    EXPECT_FALSE(found[0].identityAtEnd);

    const JobRow ended = Ended(begun);
    const auto done = db->EndJob(ended);
    ASSERT_TRUE(done.ok()) << done.reason();
    found = Find({}, true);
    ASSERT_EQ(found.size(), 1u);
    const JobRow& row = found[0];
    EXPECT_EQ(row.jobId, ended.jobId);
    EXPECT_EQ(row.station, "station-a");
    EXPECT_EQ(row.host, "host-a");
    EXPECT_EQ(row.program, "veldmark-cli");
    EXPECT_EQ(row.process.id, 4242);
    EXPECT_EQ(row.process.start, "boot/1234");
    EXPECT_EQ(row.board, 1);
    EXPECT_EQ(row.kind, "image");
    EXPECT_EQ(row.options, ended.options);
    EXPECT_EQ(row.startedAt, "2026-12-16T10:00:00.000Z");
    EXPECT_EQ(row.endedAt, "2026-12-16T10:00:02.500Z");
    EXPECT_DOUBLE_EQ(row.seconds, 2.5);
    EXPECT_EQ(row.result, "ok");
    EXPECT_EQ(row.status, "完了...");
    EXPECT_EQ(row.bytesWritten, 0x230000u);
    EXPECT_EQ(row.sectorsErased, 18u);
    EXPECT_TRUE(row.verified);
    ASSERT_TRUE(row.identityAtEnd);
    EXPECT_EQ(row.identityAtEnd->mac, "02:56:4d:00:00:01");
    ASSERT_EQ(row.files.size(), 2u);
    EXPECT_EQ(row.files[0].path, "/images/uImage");
    EXPECT_EQ(row.files[0].slot, 2);
    EXPECT_EQ(row.files[0].sha256, std::string(64, 'a'));
    EXPECT_EQ(row.files[1].role, "spi-boot");
}

TEST_P(RecordStoreTest, HistoryFindsJobsByWhatPeopleSearchFor) {
    JobRow other = Job("22222222-2222-4222-8222-222222222222", "2026-12-16T11:00:00.000Z");
    other.station = "station-b";
    other.board = 2;
    other.identityAtStart =
        store::IdentitySeen{"534e303700000000", "SN07....", true, "02:00:00:00:00:07", true};
    ASSERT_TRUE(db->Import(Ended(Job("11111111-1111-4111-8111-111111111111"))).ok());
    ASSERT_TRUE(db->Import(Ended(other, "failed")).ok());
    const struct {
        const char* what;
        HistoryQuery query;
        std::vector<std::string> ids;  // the first characters of each id found, newest first
    } cases[] = {
        {"all", {}, {"2", "1"}},
        {"serial text", Query([](auto& q) { q.serial = "VM000001"; }), {"1"}},
        {"serial hex", Query([](auto& q) { q.serial = "534E303700000000"; }), {"2"}},
        {"serial bytes without padding", Query([](auto& q) { q.serial = "SN07"; }), {"2"}},
        {"MAC any way written", Query([](auto& q) { q.mac = "02-00-00-00-00-07"; }), {"2"}},
        {"board", Query([](auto& q) { q.board = 1; }), {"1"}},
        {"station", Query([](auto& q) { q.station = "station-b"; }), {"2"}},
        {"since", Query([](auto& q) { q.since = "2026-12-16T10:30:00Z"; }), {"2"}},
        {"until", Query([](auto& q) { q.until = "2026-12-16T10:30:00Z"; }), {"1"}},
        {"result", Query([](auto& q) { q.result = "failed"; }), {"2"}},
        {"limit", Query([](auto& q) { q.limit = 1; }), {"2"}},
        {"nothing", Query([](auto& q) { q.serial = "VM999999"; }), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> ids;
        for (const JobRow& row : Find(c.query)) {
            ids.push_back(row.jobId.substr(0, 1));
        }
        EXPECT_EQ(ids, c.ids);
    }
}

// Quotes, semicolons, NUL bytes and bytes that are no UTF-8: stored and found as they are.
TEST_P(RecordStoreTest, TextsOfAnyBytesAreStoredAndFoundAsTheyAre) {
    const std::string hostile[] = {
        "it's; DROP TABLE jobs; --",
        std::string("nul\0inside", 10),
        "\xff\xfe not utf-8 \x80",
        "ﾎﾞｰﾄﾞ \"quoted\"",
    };
    int n = 0;
    for (const std::string& text : hostile) {
        SCOPED_TRACE(n);
        JobRow row = Ended(Job("33333333-3333-4333-8333-00000000000" + std::to_string(n++)));
        row.station = text;
        row.files[0].path = "/images/" + text;
        row.status = text;
        // The serial's 8 bytes as the board holds them: this text's first 8 bytes.
        std::string serial = (text + std::string(8, '\0')).substr(0, 8);
        std::string hex;
        for (const char c : serial) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
            hex += pair;
        }
        row.identityAtStart->serialHex = hex;
        const auto imported = db->Import(row);
        ASSERT_TRUE(imported.ok()) << imported.reason();
        for (const HistoryQuery& query :
             {Query([&](auto& q) { q.station = text; }), Query([&](auto& q) { q.serial = hex; }),
              Query([&](auto& q) { q.serial = serial; })}) {
            const auto found = Find(query, true);
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found[0].station, text);
            EXPECT_EQ(found[0].status, text);
            EXPECT_EQ(found[0].files[0].path, "/images/" + text);
        }
    }
    ASSERT_EQ(Find({}).size(), std::size(hostile)) << "nothing dropped";
}

TEST_P(RecordStoreTest, OnlyThisStationsRowsOfGoneProcessesAreAbandoned) {
    const auto running = [](const char* id, const char* station, const char* host,
                            std::int64_t pid) {
        JobRow row = Job(id);
        row.station = station;
        row.host = host;
        row.process = {pid, "boot/" + std::to_string(pid)};
        return row;
    };
    ASSERT_TRUE(db->BeginJob(running("a-dead", "station-a", "host-a", 1)).ok());
    ASSERT_TRUE(db->BeginJob(running("b-alive", "station-a", "host-a", 2)).ok());
    ASSERT_TRUE(db->BeginJob(running("c-other-station", "station-b", "host-a", 3)).ok());
    ASSERT_TRUE(db->BeginJob(running("d-other-host", "station-a", "host-b", 4)).ok());
    ASSERT_TRUE(db->Import(Ended(running("e-ended", "station-a", "host-a", 5))).ok());
    // A gone program whose job reached its end: its row is completed from what is known of it.
    ASSERT_TRUE(db->BeginJob(running("f-finished", "station-a", "host-a", 6)).ok());
    const auto swept = db->SweepGoneRows(
        "station-a", "host-a", [](const store::ProcessTag& p) { return p.id == 2; },
        [](const std::string& id) -> std::optional<JobRow> {
            return id == "f-finished" ? std::optional(Ended(Job(id), "warnings")) : std::nullopt;
        });
    ASSERT_TRUE(swept.ok()) << swept.reason();
    EXPECT_EQ(swept->abandoned, 1);
    EXPECT_EQ(swept->completed, 1);
    std::map<std::string, std::string> results;
    for (const JobRow& row : Find({})) {
        results[row.jobId] = row.result;
    }
    EXPECT_EQ(results, (std::map<std::string, std::string>{{"a-dead", "abandoned"},
                                                           {"b-alive", "running"},
                                                           {"c-other-station", "running"},
                                                           {"f-finished", "warnings"},
                                                           {"d-other-host", "running"},
                                                           {"e-ended", "ok"}}));
}

TEST_P(RecordStoreTest, AnImportIsTakenOnce) {
    const JobRow row = Ended(Job("44444444-4444-4444-8444-444444444444"));
    auto imported = db->Import(row);
    ASSERT_TRUE(imported.ok()) << imported.reason();
    EXPECT_TRUE(*imported);
    imported = db->Import(row);
    ASSERT_TRUE(imported.ok()) << imported.reason();
    EXPECT_FALSE(*imported);
    EXPECT_EQ(Find({}, true)[0].files.size(), 2u) << "its files once";
}

TEST_P(RecordStoreTest, TheSummaryCountsByResultAndStation) {
    const char* results[] = {"ok", "ok", "failed", "warnings"};
    int n = 0;
    for (const char* result : results) {
        JobRow row = Ended(Job("5555555" + std::to_string(n)), result);
        row.station = n++ % 2 == 0 ? "station-a" : "station-b";
        ASSERT_TRUE(db->Import(row).ok());
    }
    const auto summary = db->Summarize({});
    ASSERT_TRUE(summary.ok()) << summary.reason();
    EXPECT_EQ(summary->jobs, 4);
    std::map<std::string, std::int64_t> byResult, byStation;
    for (const auto& count : summary->byResult) {
        byResult[count.key] = count.jobs;
    }
    for (const auto& count : summary->byStation) {
        byStation[count.key] = count.jobs;
    }
    EXPECT_EQ(byResult,
              (std::map<std::string, std::int64_t>{{"failed", 1}, {"ok", 2}, {"warnings", 1}}));
    EXPECT_EQ(byStation, (std::map<std::string, std::int64_t>{{"station-a", 2}, {"station-b", 2}}));
}

// The line's figures: boards passed and failed by hour, station and recipe (image and SDK
// restore jobs only, running ones left out, refused ones apart); failures by their last message
// and reason, the most frequent first with the newest of each, refusals apart; identities each
// pool gave; and a history's pages.
TEST_P(RecordStoreTest, TheLinesFiguresCountBoardsByHourFailuresByReasonAndPoolsByUse) {
    struct Case {
        const char* id;
        const char* started;
        const char* station;
        const char* kind;
        const char* result;
        const char* messages;
    };
    const char* flashFailed = R"([{"id":3012,"text":"FLASH failed","reason":"erase"}])";
    const char* flashFailedSlot = R"([{"id":3012,"text":"FLASH failed","reason":"program"}])";
    const char* turnedAway = R"([{"id":null,"text":"the same identity on two boards"}])";
    const Case cases[] = {
        {"h1", "2026-12-16T10:05:00.000Z", "station-a", "image", "ok", "[]"},
        {"h2", "2026-12-16T10:15:00.000Z", "station-a", "image", "failed", flashFailed},
        {"h3", "2026-12-16T10:25:00.000Z", "station-b", "image", "ok", "[]"},
        {"h4", "2026-12-16T11:05:00.000Z", "station-a", "sdk-restore", "abandoned", "[]"},
        {"h5", "2026-12-16T11:10:00.000Z", "station-a", "image", "failed", flashFailed},
        {"h6", "2026-12-16T11:20:00.000Z", "station-a", "image", "failed", flashFailedSlot},
        {"h7", "2026-12-16T11:25:00.000Z", "station-a", "image", "refused", turnedAway},
        {"p1", "2026-12-16T11:30:00.000Z", "station-a", "provision", "ok", "[]"},
        {"p2", "2026-12-16T11:31:00.000Z", "station-a", "provision", "failed", flashFailed},
        {"v1", "2026-12-16T11:40:00.000Z", "station-a", "verify", "failed", flashFailed},
    };
    for (const Case& c : cases) {
        JobRow row = Ended(Job(c.id, c.started), c.result);
        row.station = c.station;
        row.kind = c.kind;
        row.messages = c.messages;
        row.recipe = c.kind == std::string("image") ? "krv-main" : "";
        row.recipeVersion = row.recipe.empty() ? 0 : 2;
        if (c.kind == std::string("provision")) {
            row.identityAction = "provisioned";
            row.identityPool = "line1";
        }
        ASSERT_TRUE(db->Import(row).ok());
    }
    ASSERT_TRUE(db->BeginJob(Job("r1", "2026-12-16T11:50:00.000Z")).ok());  // running

    const auto hours = db->Hourly({});
    ASSERT_TRUE(hours.ok()) << hours.reason();
    std::vector<std::string> seen;
    for (const store::HourCount& hour : *hours) {
        seen.push_back(hour.hour + " " + hour.station + " " + hour.recipe + " " +
                       std::to_string(hour.passed) + "/" + std::to_string(hour.failed) + "/" +
                       std::to_string(hour.refused));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"2026-12-16T10 station-a krv-main 1/1/0",
                                              "2026-12-16T10 station-b krv-main 1/0/0",
                                              "2026-12-16T11 station-a  0/1/0",
                                              "2026-12-16T11 station-a krv-main 0/2/1"}));
    const auto oneHour = db->Hourly(Query([](HistoryQuery& q) {
        q.since = "2026-12-16T11:00:00.000Z";
        q.station = "station-a";
    }));
    ASSERT_TRUE(oneHour.ok());
    EXPECT_EQ(oneHour->size(), 2u);

    const auto failures = db->Failures({});
    ASSERT_TRUE(failures.ok()) << failures.reason();
    ASSERT_EQ(failures->size(), 4u);
    EXPECT_EQ((*failures)[0].text, "FLASH failed");
    EXPECT_EQ((*failures)[0].reason, "erase");
    EXPECT_EQ((*failures)[0].jobs, 2) << "the provisioning and verify jobs are not boards' jobs";
    EXPECT_EQ((*failures)[0].lastJobId, "h5");
    EXPECT_EQ((*failures)[1].jobs, 1);
    EXPECT_EQ((*failures)[2].jobs, 1);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE((*failures)[i].refused) << (*failures)[i].text;
    }
    EXPECT_TRUE((*failures)[3].refused);
    EXPECT_EQ((*failures)[3].text, "the same identity on two boards");
    EXPECT_EQ((*failures)[3].lastJobId, "h7");

    const auto issued = db->IssuedByPool({});
    ASSERT_TRUE(issued.ok()) << issued.reason();
    EXPECT_EQ(*issued, (std::map<std::string, std::int64_t>{{"line1", 1}}));

    // Pages of two, newest first, and one job by its id or kinds.
    std::vector<std::string> paged;
    for (std::int64_t offset = 0; offset < 12; offset += 2) {
        for (const JobRow& row : Find(Query([offset](HistoryQuery& q) {
                 q.limit = 2;
                 q.offset = offset;
             }))) {
            paged.push_back(row.jobId);
        }
    }
    EXPECT_EQ(paged, (std::vector<std::string>{"r1", "v1", "p2", "p1", "h7", "h6", "h5", "h4", "h3",
                                               "h2", "h1"}));
    EXPECT_EQ(Find(Query([](HistoryQuery& q) { q.jobId = "h3"; })).at(0).station, "station-b");
    EXPECT_EQ(Find(Query([](HistoryQuery& q) {
                  q.kinds = {"sdk-restore", "verify"};
                  q.limit = 0;
              })).size(),
              2u);
}

TEST_P(RecordStoreTest, AStoreOfANewerSchemaIsRefused) {
    stores.Sql("UPDATE veldmark_schema SET version = 99");
    const auto later = stores.Make();
    const auto opened = later->Open();
    ASSERT_FALSE(opened.ok());
    EXPECT_NE(opened.reason().find("its schema is version 99, newer than this program's"),
              std::string::npos)
        << opened.reason();
}

// Stations writing at once (here threads, each with a connection of its own): no row lost,
// none twice.
TEST_P(RecordStoreTest, WritersAtOnceLoseNothing) {
    constexpr int kWriters = 4;
    constexpr int kJobs = 25;
    std::vector<std::thread> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
        writers.emplace_back([this, writer] {
            const auto mine = stores.Make();
            for (int job = 0; job < kJobs; ++job) {
                const JobRow row = Job(std::to_string(writer) + "-" + std::to_string(job));
                const auto begun = mine->BeginJob(row);
                EXPECT_TRUE(begun.ok()) << begun.reason();
                const auto ended = mine->EndJob(Ended(row));
                EXPECT_TRUE(ended.ok()) << ended.reason();
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    const auto rows = Find(Query([](auto& q) { q.limit = 0; }));
    EXPECT_EQ(rows.size(), std::size_t{kWriters * kJobs});
    for (const JobRow& row : rows) {
        EXPECT_EQ(row.result, "ok") << row.jobId;
    }
}

INSTANTIATE_TEST_SUITE_P(BothEngines, RecordStoreTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return EngineName(info.param); });

TEST(StoreUrl, EachIsTakenOrRefusedWithWhy) {
    const struct {
        const char* url;
        bool taken;
        const char* said;  // in the name shown, or in the refusal
    } cases[] = {
        {"sqlite:/var/lib/veldmark/jobs.db", true, "sqlite:/var/lib/veldmark/jobs.db"},
        {"sqlite:///var/lib/veldmark/jobs.db", true, "sqlite:/var/lib/veldmark/jobs.db"},
        {"postgresql://line:s3cret@db.example/veldmark", true, "postgresql://line:***@db.example"},
        {"postgres://db/veldmark?sslmode=require", true, "postgres://db/veldmark"},
        {"sqlite:", false, "no file named"},
        {"mysql://line:s3cret@db/veldmark", false, "an engine Veldmark does not know, 'mysql'"},
        {"just-a-name", false, "not a store URL"},
        {"postgresql://line:s3cret@db/veldmark?sslmode", false, "postgresql://line:***@db"},
        {"postgresql://db/v?nosuchsetting=1", false, "nosuchsetting"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto location = store::ParseStoreUrl(c.url);
        EXPECT_EQ(location.ok(), c.taken) << location.reason();
        const std::string said = location.ok() ? location->shown : location.reason();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(said.find("s3cret"), std::string::npos) << said;
    }
}

// What a PostgreSQL URL is given so that no machine standing in for its server learns the
// password: verified TLS where it names none, a password proven by SCRAM bound to TLS where its
// TLS verifies nothing, and nothing where the server is on this machine or the URL says.
TEST(StoreUrl, AServerOverTheNetworkIsReachedSoThatNoOtherLearnsThePassword) {
    const struct {
        const char* url;
        const char* given;  // "" for nothing
    } cases[] = {
        {"postgresql://db.line/v", "sslmode=verify-full"},
        {"postgresql://db.line/v?sslmode=prefer", "channel_binding=require"},
        {"postgresql://db.line/v?sslmode=require", "channel_binding=require"},
        {"postgresql://db.line/v?sslmode=disable", "channel_binding=require"},
        {"postgresql://db.line/v?requiressl=1", "channel_binding=require"},
        {"postgresql://db.line/v?sslmode=verify-ca", ""},
        {"postgresql://db.line/v?sslmode=verify-full", ""},
        {"postgresql://db.line/v?sslmode=prefer&channel_binding=disable", ""},
        {"postgresql://127.0.0.1/v?sslmode=disable", ""},
        {"postgresql://localhost/v", ""},
        {"postgresql:///v?host=/run/postgresql", ""},
        {"postgresql://db.line/v?hostaddr=127.0.0.1&sslmode=prefer", "channel_binding=require"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto location = store::ParseStoreUrl(c.url);
        ASSERT_TRUE(location) << location.reason();
        const std::string url = c.url;
        const std::string expected =
            *c.given == '\0'
                ? std::string()
                : (url.find('?') == std::string::npos ? "?" : "&") + std::string(c.given);
        EXPECT_EQ(location->target.substr(url.size()), expected);
    }
}

// A server that asks a login to prove its password by SCRAM, over TLS whose certificate is not
// checked: proven, bound to the TLS channel; without TLS, refused before it is asked, and said
// how to go back.
TEST(StoreUrl, APasswordOverUnverifiedTlsIsProvenByScramBoundToIt) {
    const auto server = TestPostgresUrl();
    if (!server) {
        GTEST_SKIP() << "no PostgreSQL server for the tests (VELDMARK_TEST_POSTGRES)";
    }
    store::PostgresConnection owner(*server);
    ASSERT_TRUE(
        owner.Run("DO $made$ BEGIN CREATE ROLE veldmark_scram LOGIN; EXCEPTION WHEN "
                  "duplicate_object THEN NULL; END $made$",
                  {}));
    ASSERT_TRUE(owner.Run("ALTER ROLE veldmark_scram PASSWORD 'proven-not-told'", {}));
    const std::string port =
        server->substr(server->rfind(':') + 1, server->rfind('/') - server->rfind(':') - 1);
    const std::string url = "postgresql://veldmark_scram:proven-not-told@line-db.invalid:" + port +
                            "/postgres?hostaddr=127.0.0.1&sslmode=";
    const auto proven = store::ParseStoreUrl(url + "require");
    ASSERT_TRUE(proven) << proven.reason();
    store::PostgresConnection bound(proven->target);
    const auto who = bound.Run("SELECT current_user", {});
    ASSERT_TRUE(who) << who.reason();
    EXPECT_EQ(store::AsText(who->front()[0]), "veldmark_scram");

    const auto clear = store::ParseStoreUrl(url + "disable");
    ASSERT_TRUE(clear) << clear.reason();
    store::PostgresConnection unbound(clear->target);
    const auto refused = unbound.Run("SELECT 1", {});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.reason().find("channel_binding=disable"), std::string::npos)
        << refused.reason();
}

}  // namespace
}  // namespace veldmark::test
