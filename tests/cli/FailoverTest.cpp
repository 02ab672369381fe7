// A line's PostgreSQL server with a streaming standby of the test's own, the stations on the URL
// naming both (scripts/test-postgres.sh makes them, on 127.0.0.1): the primary dies with what it
// had not passed on, the standby is promoted, and the line goes on without an identity on two
// boards or a passing row lost, asynchronous or synchronous.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/CommandLineFixture.h"
#include "tests/cli/StationEvents.h"
#include "tests/support/TestStores.h"

namespace veldmark::test {
namespace {

class Failover : public CommandLine {
  protected:
    void SetUp() override {
        if (RunProgram("bash -c true", dir.path()).exitCode != 0) {
            GTEST_SKIP() << "no bash to start PostgreSQL servers of the test's own (on Windows)";
        }
        if (!TestPostgresUrl()) {
            GTEST_SKIP() << "no PostgreSQL server for the tests (scripts/test.sh starts one)";
        }
    }
    void TearDown() override {
        for (const std::string& folder : {primary, standby}) {
            Server("stop " + folder);
        }
    }

    // scripts/test-postgres.sh with these arguments: its exit status.
    int Server(const std::string& arguments) {
        return RunProgram("bash " VELDMARK_SOURCE_DIR "/scripts/test-postgres.sh " + arguments,
                          dir.path())
            .exitCode;
    }

    // A primary, a standby of it (synchronous where asked), a pool of 999 with a failover
    // margin of 20, and a recipe that provisions from it.
    void StartLine(bool synchronous) {
        const auto started = RunProgram(
            "bash " VELDMARK_SOURCE_DIR "/scripts/test-postgres.sh start " + primary, dir.path());
        ASSERT_EQ(started.exitCode, 0) << started.err;
        const auto standing =
            RunProgram("bash " VELDMARK_SOURCE_DIR "/scripts/test-postgres.sh standby " + standby +
                           " " + primary + (synchronous ? " sync" : ""),
                       dir.path());
        ASSERT_EQ(standing.exitCode, 0) << standing.err;
        const auto portOf = [](const std::string& out) {
            const std::string url = out.substr(0, out.find('\n'));
            const auto from = url.rfind(':') + 1;
            return url.substr(from, url.find('/', from) - from);
        };
        standbyPort = portOf(standing.out);
        url = "postgresql://postgres@127.0.0.1:" + portOf(started.out) +
              ",127.0.0.1:" + standbyPort +
              "/postgres?target_session_attrs=read-write&connect_timeout=5";
        fs::create_directories(dir / "line");
        Image("line/image.bin", 0x30000, 3);
        WriteText(dir / "line" / "krv.toml",
                  "name = \"krv\"\nuimage = \"image.bin\"\n"
                  "system-data = true\nprovision = \"line\"\n");
        ASSERT_EQ(Line("pool add line --serial-format VR{:06} --first 1 --last 999 "
                       "--mac-first 02:56:52:00:00:00 --mac-last 02:56:52:00:03:e6 "
                       "--failover-margin 20")
                      .exitCode,
                  0);
        ASSERT_EQ(Line("recipe add " + (dir / "line" / "krv.toml").string()).exitCode, 0);
        // The fixture's two set-up boards out of their heads: the line's boards come blank.
        ASSERT_EQ(Bench("detach 1"), 0);
        ASSERT_EQ(Bench("detach 2"), 0);
    }

    ProgramRun Line(const std::string& arguments) {
        return Cli("--json --store " + url + " " + arguments);
    }
    int Bench(const std::string& arguments) {
        return RunProgram(
                   std::string(TQ5BENCH_PATH) + " " + arguments + " --bench " + bench.string(),
                   dir.path())
            .exitCode;
    }
    ProgramRun OnStandby(const std::string& sql) {
        return RunProgram("psql -X -q -t -A -h 127.0.0.1 -p " + standbyPort +
                              " -U postgres -d postgres -c \"" + sql + "\"",
                          dir.path());
    }
    // A station of its own job record (a PC of its own) on the line's URL.
    std::unique_ptr<StartedProgram> StartStation(const std::string& name,
                                                 const std::string& heads) {
        fs::create_directories(dir / name);
        return std::make_unique<StartedProgram>(
            Environment() + "XDG_STATE_HOME=" + (dir / name / "state").string() + " " +
                VELDMARK_CLI_PATH + " --json --store " + url + " --station line-" + name +
                " station --recipe krv --heads " + heads + " --probe-every 0.1 --http off",
            dir / name);
    }
    static void Stop(StartedProgram& station) {
        if (!station.process().RequestStop(platform::StopSignal::Interrupt)) {
            station.process().Kill();
        }
        station.Finish();
    }
    // Every board with an ok image row, and how many; the boards each serial number and MAC is
    // on, by the rows' identity at the end.
    struct Rows {
        std::map<int, int> passes;
        std::map<std::string, std::set<int>> boardsOf;
    };
    Rows PassingRows() {
        Rows rows;
        for (const auto& row : JsonLines(Line("history --limit 0").out)) {
            if (row["type"] != "job" || row["result"] != "ok") {
                continue;
            }
            const int board = row["board"].get<int>();
            rows.passes[board] += row["job"] == "image" ? 1 : 0;
            if (row["identity_at_end"].is_object()) {
                rows.boardsOf[row["identity_at_end"]["serial"].get<std::string>()].insert(board);
                rows.boardsOf[row["identity_at_end"]["mac"].get<std::string>()].insert(board);
            }
        }
        return rows;
    }
    static void ExpectNoIdentityTwice(const Rows& rows) {
        for (const auto& [identity, boards] : rows.boardsOf) {
            EXPECT_EQ(boards.size(), 1u) << identity << " is on more than one board";
        }
    }

    std::string primary = (dir / "primary").string();
    std::string standby = (dir / "standby").string();
    std::string standbyPort;
    std::string url;
};

// Asynchronous, as pg_basebackup -R makes it, with two stations, each its own job record: boards
// pass; the primary's WAL senders are stopped, so that the passes after are confirmed by the
// primary alone; then the primary dies, and its two stations with it, and the standby is
// promoted. A third station, which never saw the old server, takes the next identity first: the
// pool steps past what the old server may have issued. The two stations start again, give the
// promoted server what their job records hold, and run more boards. No identity is on two boards,
// and every board that passed has one passing row.
TEST_F(Failover, AStandbyPromotedAfterThePrimaryDiedIssuesNoIdentityTwice) {
    StartLine(false);
    // What the standby has received: the rows of the image jobs that passed.
    const auto passedOnStandby = [&] {
        const auto rows =
            OnStandby("SELECT count(*) FROM jobs WHERE kind = 'image' AND result = 'ok'");
        return rows.exitCode == 0 ? std::atoi(rows.out.c_str()) : -1;
    };
    // Station a holds heads 1, 2 and 5; station b heads 3, 4 and 6; station c head 7.
    const std::map<std::string, std::string> headsOf = {{"a", "1,2,5"}, {"b", "3,4,6"}, {"c", "7"}};
    const std::map<int, std::string> stationOf = {{1, "a"}, {2, "a"}, {5, "a"}, {3, "b"},
                                                  {4, "b"}, {6, "b"}, {7, "c"}};
    std::map<std::string, std::unique_ptr<StartedProgram>> stations;
    const auto start = [&](const std::string& name) {
        stations[name] = StartStation(name, headsOf.at(name));
        ASSERT_TRUE(stations[name]->process().started()) << stations[name]->process().startError();
    };
    const auto pass = [&](int board) {
        ASSERT_EQ(Bench("attach " + std::to_string(board) + " --new --blank"), 0);
        WaitForState(*stations[stationOf.at(board)], board, "passed");
    };
    start("a");
    start("b");
    pass(1);
    pass(3);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (passedOnStandby() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(passedOnStandby(), 2) << "the standby has what passed before";

    // Confirmed by the primary alone, then lost with it and its stations.
    ASSERT_EQ(Server("walsender " + primary + " stop"), 0);
    pass(2);
    pass(4);
    for (const char* name : {"a", "b"}) {
        stations[name]->process().Kill();
        stations[name]->Finish();
    }
    ASSERT_EQ(Server("kill " + primary), 0);
    EXPECT_EQ(passedOnStandby(), 2) << "the standby never received the passes of boards 2 and 4";
    ASSERT_EQ(Server("promote " + standby), 0);

    // The line goes on, on the promoted server: a station that never saw the old one first.
    start("c");
    pass(7);
    for (const char* name : {"a", "b"}) {
        start(name);
        WaitForOutput(*stations[name], "given to it again");
    }
    pass(5);
    pass(6);
    for (auto& [name, station] : stations) {
        Stop(*station);
    }

    const Rows rows = PassingRows();
    EXPECT_EQ(rows.passes,
              (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}));
    ExpectNoIdentityTwice(rows);
    EXPECT_EQ(rows.boardsOf.size(), 14u) << "seven serial numbers and seven MACs";
    // And on the boards themselves: seven identities, each once.
    std::set<std::vector<std::uint8_t>> onBoards;
    for (int board = 1; board <= 7; ++board) {
        onBoards.insert(SpiIdentity(board));
    }
    EXPECT_EQ(onBoards.size(), 7u);
    // What the pool stepped past: its failover margin, voided, less the two the stations proved.
    nlohmann::json pool;
    for (const auto& line : JsonLines(Line("pool show line").out)) {
        pool = line["type"] == "pool" ? line : pool;
    }
    EXPECT_EQ(pool.value("committed", 0), 7) << pool.dump();
    EXPECT_EQ(pool.value("voided", 0), 18) << pool.dump();
}

// Synchronous (synchronous_standby_names on the primary, which the standby inherits): the primary
// dies, and the promoted server waits at every commit for a standby that is not there. The station
// says what its commits wait for, and how long they waited once the line's engineer resets the
// setting there; the line goes on, and no identity is on two boards.
TEST_F(Failover, ASynchronousStandbyPromotedIsSaidToHoldTheLineUntilItsSettingIsReset) {
    StartLine(true);
    // What store check says of the server: its line's replication.
    const auto replication = [&] {
        for (const auto& line : JsonLines(Line("store check").out)) {
            if (line.contains("replication")) {
                return line["replication"].get<std::string>();
            }
        }
        return std::string("(none said)");
    };
    EXPECT_EQ(replication(), "synchronous");
    ASSERT_EQ(OnStandby("SHOW synchronous_standby_names").out.substr(0, 1), "*")
        << "the standby inherits the primary's setting";
    const auto station = StartStation("a", "1-3");
    ASSERT_TRUE(station->process().started()) << station->process().startError();
    ASSERT_EQ(Bench("attach 1 --new --blank"), 0);
    WaitForState(*station, 1, "passed");

    // The primary dies; the standby has every commit it confirmed.
    ASSERT_EQ(Server("kill " + primary), 0);
    ASSERT_EQ(Server("promote " + standby), 0);

    // The promoted server waits for a standby of its own: said, while it waits.
    WaitForOutput(*station, "have waited");
    EXPECT_NE(station->WrittenSoFar().find("synchronous_standby_names = '*'"), std::string::npos);
    EXPECT_EQ(replication(), "stalled");
    ASSERT_EQ(OnStandby("ALTER SYSTEM RESET synchronous_standby_names").exitCode, 0);
    ASSERT_EQ(OnStandby("SELECT pg_reload_conf()").exitCode, 0);
    WaitForOutput(*station, "for a synchronous standby that was not there, from ");

    // The line goes on.
    ASSERT_EQ(Bench("attach 3 --new --blank"), 0);
    WaitForState(*station, 3, "passed");
    Stop(*station);
    std::set<int> passed;  // the boards whose heads said so
    for (const auto& [board, events] : HeadEvents(station->WrittenSoFar())) {
        for (const auto& event : events) {
            if (event["state"] == "passed") {
                passed.insert(board);
            }
        }
    }
    EXPECT_TRUE(passed.contains(1) && passed.contains(3));
    const Rows rows = PassingRows();
    for (const int board : passed) {
        EXPECT_EQ(rows.passes.count(board) ? rows.passes.at(board) : 0, 1)
            << "board " << board << " passed: one passing row";
    }
    ExpectNoIdentityTwice(rows);
}

}  // namespace
}  // namespace veldmark::test
