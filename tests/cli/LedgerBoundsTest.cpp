// What a station's login may take of the ledger through its functions, in SQL of its own: no
// pool burned by moving past its places, no more reservations than a station holds or a line's
// boards need in a minute, each place skipped and identity voided in the audit trail, and nothing
// taken, settled or committed under another login's station name or reservation.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "store/LedgerBounds.h"
#include "store/postgres/PostgresConnection.h"
#include "tests/cli/LineStoreFixture.h"

namespace veldmark::test {
namespace {

class LedgerBounds : public LineStore {
  protected:
    // The pool's next place.
    std::int64_t NextPlace() {
        const auto rows = SqlAs(Url(viewer_), "SELECT next_index FROM pools WHERE name = 'line'");
        EXPECT_TRUE(rows && !rows->empty()) << (rows ? "no pool" : rows.reason());
        return rows && !rows->empty() ? store::AsInt(rows->front()[0]) : -1;
    }
    std::vector<nlohmann::json> AuditOf(const std::string& action) {
        auto lines = JsonLines(As(engineer_, "--json audit").out);
        std::erase_if(lines, [&](const auto& line) { return line.value("action", "") != action; });
        return lines;
    }
};

// A loop of the station's login in one transaction, each turn given the place the pool moved to
// (i), its serial number of the VP{:06} pool (s) and its MAC (m).
std::string Loop(int turns, const std::string& turn) {
    return "DO $loop$ DECLARE i BIGINT; s TEXT; m TEXT; first BIGINT; BEGIN SELECT mac_first INTO "
           "first FROM pools WHERE name = 'line'; FOR k IN 1.." +
           std::to_string(turns) +
           " LOOP SELECT * INTO i FROM veldmark_ledger_advance_pool('line'); s := "
           "encode(convert_to('VP' || lpad(i::text, 6, '0'), 'UTF8'), 'hex'); m := "
           "regexp_replace(lpad(to_hex(first + i - 1), 12, '0'), '(..)(..)(..)(..)(..)(..)', "
           "'\\1:\\2:\\3:\\4:\\5:\\6'); " +
           turn + " END LOOP; END $loop$";
}

// The turn's place reserved for a board of no one's, and what then becomes of it.
std::string Reserve(const std::string& then) {
    return "PERFORM veldmark_ledger_reserve_new(s, m, 'line', i - 1, 'forged', 'line-z'::bytea, "
           "'x'::bytea, 1, 'x', 99, 'now'); " +
           then;
}

TEST_F(LedgerBounds, AStationLoginTakesNoMoreThanALinesBoardsNeedAndEachSkipIsAudited) {
    // Room for more than a minute's takes.
    const auto added = As(engineer_,
                          "pool add line --serial-format VP{:06} --first 1 --last 9999 "
                          "--mac-first 02:56:50:00:00:00 --mac-last 02:56:50:00:27:0e");
    ASSERT_EQ(added.exitCode, 0) << added.err;
    const std::string station = Url(station_);
    // Places moved past without their identities: noted, each, and a few a minute at most.
    const auto skipped = SqlAs(station, Loop(3, ""));
    ASSERT_TRUE(skipped) << skipped.reason();
    EXPECT_EQ(NextPlace(), 3);
    const auto noted = AuditOf("pool place skipped");
    ASSERT_EQ(noted.size(), 3u);
    EXPECT_EQ(noted.front()["user"], station_) << noted.front();
    const auto burned = SqlAs(station, Loop(store::kMostJumpsPerMinute + 1, ""));
    ASSERT_FALSE(burned);
    EXPECT_NE(burned.reason().find(store::kTakeRefusal), std::string::npos) << burned.reason();
    EXPECT_EQ(NextPlace(), 3) << "the refused transaction moved the pool on";

    struct Case {
        const char* what;
        int turns;
        std::string turn;
        const char* said;
    };
    const std::vector<Case> refused = {
        {"reservations never settled", static_cast<int>(store::kMostOpenReservations) + 1,
         Reserve(""), "reservations not settled"},
        {"reservations settled as fast as made", static_cast<int>(store::kMostTakesPerMinute) + 1,
         Reserve("PERFORM veldmark_ledger_settle('voided', 'forged', 'line-z'::bytea, 'x'::bytea, "
                 "99, 'now', s);"),
         "identities this minute"},
    };
    for (const Case& each : refused) {
        SCOPED_TRACE(each.what);
        const auto done = SqlAs(station, Loop(each.turns, each.turn));
        ASSERT_FALSE(done);
        EXPECT_NE(done.reason().find(each.said), std::string::npos) << done.reason();
        EXPECT_NE(done.reason().find(store::kTakeRefusal), std::string::npos) << done.reason();
        EXPECT_EQ(LedgerLines("serial_hex"), std::vector<std::string>());
        EXPECT_EQ(NextPlace(), 3);
    }

    // Within the bounds the login takes what a station needs, and a void is noted.
    const auto voided =
        SqlAs(station, Loop(1, Reserve("PERFORM veldmark_ledger_settle('voided', 'forged', "
                                       "'line-z'::bytea, 'x'::bytea, 99, 'now', s);")));
    ASSERT_TRUE(voided) << voided.reason();
    const auto voids = AuditOf("identity voided");
    ASSERT_EQ(voids.size(), 1u);
    EXPECT_EQ(voids.front()["user"], station_) << voids.front();
    EXPECT_EQ(voids.front()["after"]["state"], "voided") << voids.front();
    MakeBlankBoards("3");
    const auto provisioned = As(station_, "provision --board 3 --pool line");
    EXPECT_EQ(provisioned.exitCode, 0) << provisioned.err;
    EXPECT_EQ(AuditOf("pool place skipped").size(), 3u) << "a reservation is no skip";
}

// Another station's login, with SQL of its own, against station line-a's name and reservation:
// it takes, settles, commits and enters nothing under that name, and commits no reservation of
// another login's under its own.
TEST_F(LedgerBounds, AnotherLoginsNameAndReservationAreNotTheCallersToWriteUnder) {
    const std::string other = OtherStationLogin();
    ASSERT_FALSE(HasFailure());
    AddPool(engineer_);
    MakeBlankBoards("3");
    // line-a is station_'s; VP000001 is committed to its board 3, VP000002 reserved by it, and
    // VP000003 released.
    ASSERT_TRUE(Ran(As(station_, "--station line-a provision --board 3 --pool line")));
    const auto reserved =
        SqlAs(Url(station_),
              Loop(2,
                   "PERFORM veldmark_ledger_reserve_new(CASE k WHEN 1 THEN '5650303030303032' ELSE "
                   "'5650303030303033' END, m, 'line', i - 1, 'mine', 'line-a'::bytea, 'x'::bytea, "
                   "1, 'x', 5, 'now'); IF k = 2 THEN PERFORM veldmark_ledger_settle('released', "
                   "'mine', 'line-a'::bytea, 'x'::bytea, 5, 'now', '5650303030303033'); END IF;"));
    ASSERT_TRUE(reserved) << reserved.reason();
    const auto entries = [this] {
        return LedgerLines("serial_hex, state, db_user, board, convert_from(station, 'UTF8')");
    };
    const auto before = entries();
    ASSERT_EQ(before.size(), 3u);
    const std::string tagA = "'forged', 'line-a'::bytea, 'x'::bytea, 1, 'x', 7, 'now'";
    const std::string tagB = "'forged', 'line-b'::bytea, 'x'::bytea, 1, 'x', 7, 'now'";
    for (const std::string& call : std::vector<std::string>{
             // station_'s reservation, committed to a board of the caller's own.
             "SELECT veldmark_ledger_commit_seen(" + tagB +
                 ", '5650303030303032', '02:56:50:00:00:01')",
             // The released entry, taken under line-a.
             "SELECT * FROM veldmark_ledger_take_released(" + tagA + ", 'line')",
             // station_'s reservation, settled under line-a.
             "SELECT veldmark_ledger_settle('committed', 'forged', 'line-a'::bytea, 'x'::bytea, 7, "
             "'now', '5650303030303032')",
             // A board found carrying an identity of no pool, entered under line-a.
             "SELECT * FROM veldmark_ledger_enter_found('5a5a5a5a5a5a5a5a', '02:00:00:00:00:77', "
             "'line', " +
                 tagA + ", 'found')",
         }) {
        SCOPED_TRACE(call);
        const auto done = SqlAs(Url(other), call);
        EXPECT_TRUE(done) << done.reason();
        if (done && !done->empty() && !done->front().empty()) {
            EXPECT_TRUE(store::AsText(done->front()[0]).empty())
                << "it was given: " << store::AsText(done->front()[0]);
        }
    }
    EXPECT_EQ(entries(), before) << "nothing entered, nothing changed";
    // Under a name of its own, the released entry is its to take.
    const auto taken =
        SqlAs(Url(other), "SELECT * FROM veldmark_ledger_take_released(" + tagB + ", 'line')");
    ASSERT_TRUE(taken) << taken.reason();
    EXPECT_EQ(taken->size(), 1u);
}

// A login's transaction left open on the pool's next place: another station's board waits for it
// a bounded time, is told why and is not written; once the transaction has ended, it is.
TEST_F(LedgerBounds, AStationWaitsForARowHeldOpenABoundedTimeAndSaysWhy) {
    AddPool(engineer_);
    MakeBlankBoards("3");
    store::PostgresConnection held(Url(station_));
    ASSERT_TRUE(held.Run("BEGIN", {}));
    const auto advanced = held.Run("SELECT * FROM veldmark_ledger_advance_pool('line')", {});
    ASSERT_TRUE(advanced) << advanced.reason();
    const auto blank = ReadBytes(bench / "3" / "spi.bin");
    const auto waited = As(engineer_, "provision --board 3 --pool line");
    EXPECT_NE(waited.exitCode, 0);
    EXPECT_NE(waited.err.find("held the ledger's row for 10s"), std::string::npos) << waited.err;
    EXPECT_EQ(ReadBytes(bench / "3" / "spi.bin"), blank) << "the board was written";
    ASSERT_TRUE(held.Run("ROLLBACK", {}));
    const auto provisioned = As(engineer_, "provision --board 3 --pool line");
    EXPECT_EQ(provisioned.exitCode, 0) << provisioned.err;
    EXPECT_NE(ReadBytes(bench / "3" / "spi.bin"), blank);
}

}  // namespace
}  // namespace veldmark::test
