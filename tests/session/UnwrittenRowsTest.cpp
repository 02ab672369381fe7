// Job rows a station keeps while its store is away: every field comes back as it was, rows reach
// the store in order and once, and a line cut short by a crash is set aside, not lost nor retried.
#include "session/UnwrittenRows.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/TempDir.h"
#include "tests/support/TestStores.h"

namespace veldmark::test {
namespace {

store::JobRow FinishedRow(const std::string& id, std::int32_t board) {
    store::JobRow row;
    row.jobId = id;
    row.station = "line-3";
    row.host = "bench-pc";
    row.program = "veldmark-cli";
    row.version = "0.1.0";
    row.process = {4242, "boot 7 tick 99"};
    row.board = board;
    row.kind = "image";
    row.options = R"({"verify":true})";
    row.startedAt = "2026-12-18T05:00:00.000Z";
    row.endedAt = "2026-12-18T05:00:31.500Z";
    row.seconds = 31.5;
    row.result = "ok";
    row.status = "完了...";
    row.messages = "[]";
    row.identityAtStart =
        store::IdentitySeen{"ffffffffffffffff", "........", false, "ff:ff:ff:ff:ff:ff", false};
    row.identityAtEnd =
        store::IdentitySeen{"5652303030303031", "VR000001", true, "02:56:52:00:00:00", true};
    row.identityAction = "provisioned";
    row.identityPool = "line";
    row.recipe = "krv-main";
    row.recipeVersion = 2;
    row.bytesWritten = 0x30000;
    row.sectorsErased = 2;
    row.sectorsSkipped = 1;
    row.verified = true;
    row.firstDifference = "";
    row.files = {{"image", 2, "/line/images/uImage", "0x00200000", 0x30000, std::string(64, 'a')}};
    return row;
}

TEST(UnwrittenRows, EveryFieldComesBackAsItWas) {
    const store::JobRow row = FinishedRow("5f0c7b1e-0000-4000-8000-000000000001", 3);
    const auto back = UnwrittenRowOf(UnwrittenRowLine(row));
    ASSERT_TRUE(back) << back.reason();
    EXPECT_EQ(UnwrittenRowLine(*back), UnwrittenRowLine(row));
    EXPECT_EQ(back->identityAtEnd->serialText, "VR000001");
    EXPECT_EQ(back->files.at(0).sha256, row.files[0].sha256);
    EXPECT_FALSE(UnwrittenRowOf(R"({"job_id":"x","station":"a"})"));
    EXPECT_FALSE(UnwrittenRowOf("{\"job_id\":\"x\",\"sta"));
}

TEST(UnwrittenRows, KeptRowsReachTheStoreInOrderOnceAndACutLineIsSetAside) {
    TempDir dir;
    const TestStore stores(Engine::Sqlite);
    const auto db = stores.Make();
    const std::string path = (dir / "unwritten.jsonl").string();
    UnwrittenRows kept(path);
    // One job's row was begun before the store went away: completed, not added twice.
    store::JobRow begun = FinishedRow("5f0c7b1e-0000-4000-8000-000000000001", 1);
    begun.result = "running";
    ASSERT_TRUE(db->BeginJob(begun));
    ASSERT_TRUE(kept.Keep(FinishedRow("5f0c7b1e-0000-4000-8000-000000000001", 1)));
    {
        std::ofstream cut(dir / "unwritten.jsonl", std::ios::app);
        cut << "{\"job_id\":\"5f0c7b1e-0000-4000-8000-00000000000f\",\"stat\n";
    }
    ASSERT_TRUE(kept.Keep(FinishedRow("5f0c7b1e-0000-4000-8000-000000000002", 2)));
    EXPECT_EQ(kept.count(), 3u);

    const auto written = kept.WriteTo(*db);
    ASSERT_TRUE(written) << written.reason();
    EXPECT_EQ(*written, 2u);
    EXPECT_EQ(kept.count(), 0u);
    EXPECT_NE(ReadText(dir / "unwritten.jsonl.unreadable").find("00000000000f"), std::string::npos);
    // Written again (a crash before the file was cut): nothing changes.
    ASSERT_TRUE(db->EndOrImport(FinishedRow("5f0c7b1e-0000-4000-8000-000000000002", 2)));

    store::HistoryQuery all;
    all.limit = 0;
    const auto rows = db->Find(all, true);
    ASSERT_TRUE(rows) << rows.reason();
    ASSERT_EQ(rows->size(), 2u);
    for (const store::JobRow& row : *rows) {
        EXPECT_EQ(row.result, "ok");
        EXPECT_EQ(row.recipe, "krv-main");
        EXPECT_EQ(row.recipeVersion, 2);
        ASSERT_TRUE(row.identityAtEnd);
        EXPECT_EQ(row.identityAtEnd->serialText, "VR000001");
        EXPECT_EQ(row.files.size(), 1u) << "files once";
    }
    const auto passed = db->PassedWith("5652303030303031", {"krv-main", 2});
    ASSERT_TRUE(passed);
    EXPECT_TRUE(*passed);
    EXPECT_FALSE(*db->PassedWith("5652303030303031", {"krv-main", 1}));
}

}  // namespace
}  // namespace veldmark::test
