// Job rows a station keeps while its store is away: every field comes back as it was, rows reach
// the store in order and once, and a line cut short by a crash is set aside, not lost nor retried.
#include "session/UnwrittenRows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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
    const auto passed = db->PassedVersion("5652303030303031", "krv-main");
    ASSERT_TRUE(passed) << passed.reason();
    EXPECT_EQ(*passed, std::optional<std::int64_t>(2));
    EXPECT_EQ(*db->PassedVersion("5652303030303031", "krv-other"), std::nullopt);
}

// A file that cannot take a row (a file where its folder should be, as a full disk or a folder no
// one may write refuses it): the row is held, after those held before it, and reaches the file or
// the store in its order once either takes it.
TEST(UnwrittenRows, RowsTheFileCannotTakeAreHeldAndReachTheStoreInOrder) {
    TempDir dir;
    const TestStore stores(Engine::Sqlite);
    const auto db = stores.Make();
    UnwrittenRows kept((dir / "state" / "unwritten.jsonl").string());
    WriteText(dir / "state", "");
    for (std::int32_t board = 1; board <= 2; ++board) {
        const auto held = kept.Keep(
            FinishedRow("5f0c7b1e-0000-4000-8000-00000000000" + std::to_string(board), board));
        EXPECT_FALSE(held) << "board " << board;
    }
    EXPECT_EQ(kept.held(), 2u);
    EXPECT_EQ(kept.count(), 2u);
    EXPECT_FALSE(kept.KeepHeld());

    // The folder back: the held rows move to the file in their order, the next after them.
    std::filesystem::remove(dir / "state");
    std::filesystem::create_directories(dir / "state");
    ASSERT_TRUE(kept.KeepHeld());
    EXPECT_EQ(kept.held(), 0u);
    ASSERT_TRUE(kept.Keep(FinishedRow("5f0c7b1e-0000-4000-8000-000000000003", 3)));
    std::vector<std::int32_t> boards;
    std::istringstream lines(ReadText(dir / "state" / "unwritten.jsonl"));
    for (std::string line; std::getline(lines, line);) {
        boards.push_back(UnwrittenRowOf(line)->board);
    }
    EXPECT_EQ(boards, (std::vector<std::int32_t>{1, 2, 3}));

    // Held rows go to the store after the file's, none lost, none twice.
    std::filesystem::remove_all(dir / "state");
    WriteText(dir / "state", "");
    EXPECT_FALSE(kept.Keep(FinishedRow("5f0c7b1e-0000-4000-8000-000000000004", 4)));
    const auto written = kept.WriteTo(*db);
    ASSERT_TRUE(written) << written.reason();
    EXPECT_EQ(*written, 1u);
    EXPECT_EQ(kept.count(), 0u);
    store::HistoryQuery all;
    all.limit = 0;
    EXPECT_EQ(db->Find(all)->size(), 1u);
}

}  // namespace
}  // namespace veldmark::test
