// Pools and provisioning through the command: pools refused with why, blank boards given their
// identities once, valid ones kept (a duplicate warned of), rework, a pool used up, and the
// provisioning jobs in the history.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/CommandLineFixture.h"
#include "tests/support/TestStores.h"

namespace veldmark::test {
namespace {

constexpr const char* kLinePool =
    "pool add line --serial-format VM{:06} --first 1 --last 999 --mac-first 02:56:4d:00:00:00 "
    "--mac-last 02:56:4d:00:03:e6";
// The provisioning tests' pool: apart from the identities the bench's boards 1 and 2 carry
// (VM000001 and VM000002, 02:56:4d:00:00:01 and :02).
constexpr const char* kProvisioningPool =
    "pool add line --serial-format VM{:06} --first 101 --last 999 --mac-first 02:56:4d:01:00:00 "
    "--mac-last 02:56:4d:01:03:82";

TEST_F(CommandLine, APoolThatCouldIssueABadOrSharedIdentityIsRefused) {
    ASSERT_EQ(Cli(kLinePool).exitCode, 0);
    const std::string macs = " --mac-first 02:56:4e:00:00:00 --mac-last 02:56:4e:00:00:ff";
    const struct {
        std::string arguments;
        std::string why;
    } cases[] = {
        {"pool add a --serial-format VM{:07} --first 1 --last 9" + macs,
         "makes 'VM0000001' of 1: 9 bytes, not 8"},
        {"pool add a --serial-format VM{:06} --first 1 --last 1000000" + macs,
         "makes 'VM1000000' of 1000000: 9 bytes, not 8"},
        {"pool add a --serial-format VM{}{} --first 1 --last 9" + macs, "the serial format"},
        {"pool add a --serial-format VM000001 --first 1 --last 9" + macs,
         "makes one serial number of every number"},
        {"pool add a --serial-format VN{:06} --first 1 --last 9 --mac-first ff:ff:ff:ff:ff:00 "
         "--mac-last 00:00:00:00:00:10",
         "the MAC range ff:ff:ff:ff:ff:00 to 00:00:00:00:00:10 is reversed"},
        {"pool add a --serial-format \"V\x01{:06}\" --first 1 --last 9" + macs,
         "byte 0x01, which is not printable ASCII"},
        {"pool add a --serial-format VN{:06} --first 1 --last 9 --mac-first 03:00:00:00:00:00 "
         "--mac-last 03:00:00:00:00:ff",
         "group (multicast)"},
        {"pool add a --serial-format VN{:06} --first 1 --last 9 --mac-first 02:ff:ff:ff:ff:f0 "
         "--mac-last 03:00:00:00:00:10",
         "group (multicast)"},
        {"pool add a --serial-format VN{:06} --first 1 --last 9 --mac-first 00:00:00:00:00:00 "
         "--mac-last 00:00:00:00:00:10",
         "00:00:00:00:00:00"},
        {"pool add \"it's\" --serial-format VN{:06} --first 1 --last 9" + macs,
         "a pool's name is 1 to 64 letters"},
        {"pool add \xff\xfe --serial-format VN{:06} --first 1 --last 9" + macs,
         "a pool's name is 1 to 64 letters"},
        {"pool add line2 --serial-format VM00{:04} --first 1 --last 9" + macs,
         "its serial numbers VM000001 to VM000009 meet pool line's"},
        {"pool add line2 --serial-format VN{:06} --first 1 --last 9 --mac-first "
         "02:56:4d:00:00:10 --mac-last 02:56:4d:00:00:20",
         "its MACs 02:56:4d:00:00:10 to 02:56:4d:00:00:18 meet pool line's"},
        {kLinePool, "there is a pool line already"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto run = Cli(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
        const auto lines = JsonLines(Cli("--json " + c.arguments).out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front()["type"], "error");
        EXPECT_NE(lines.front()["text"].get<std::string>().find(c.why), std::string::npos);
    }
    const auto pools = JsonLines(Cli("--json pool list").out);
    ASSERT_EQ(pools.size(), 2u) << "line only, and the result";
    EXPECT_EQ(pools[0]["name"], "line");
    EXPECT_EQ(pools[0]["size"], 999);
    // Usage errors: a MAC that is none, a counter out of range.
    const struct {
        std::string arguments;
        std::string said;
    } usage[] = {
        {"--first 1 --last 9 --mac-first zz --mac-last 02:56:4e:00:00:ff",
         "--mac-first: 'zz' is not a MAC address"},
        {"--first 99999999999999999999 --last 9" + macs,
         "--first: '99999999999999999999' is not a counter's number"},
        {"--first 1 --last -1" + macs, "--last: '-1' is not a counter's number"},
    };
    for (const auto& c : usage) {
        const auto run = Cli("pool add x --serial-format VN{:06} " + c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.arguments;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }

    // A MAC range longer than the serial numbers: the pool says how many it holds.
    const auto shorter =
        Cli("pool add few --serial-format VF{:06} --first 1 --last 5 "
            "--mac-first 02:57:00:00:00:00 --mac-last 02:57:00:00:00:ff");
    EXPECT_EQ(shorter.exitCode, 0) << shorter.err;
    EXPECT_NE(shorter.err.find("pool few holds 5 identities: its serial numbers are 5 for 256 "
                               "MACs, so it issues 02:57:00:00:00:00 to 02:57:00:00:00:04"),
              std::string::npos)
        << shorter.err;

    // Each pool command's help gives its own options, not the program's whole text.
    for (const std::string command : {"pool add", "pool list", "pool show"}) {
        const auto help = Cli(command + " --help");
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_NE(help.out.find("Usage: veldmark-cli " + command), std::string::npos) << help.out;
        EXPECT_EQ(help.out.find("Exit status:"), std::string::npos) << help.out;
    }
}

class Provisioning : public CommandLine, public ::testing::WithParamInterface<Engine> {
  protected:
    void SetUp() override {
        if (!stores.available()) {
            GTEST_SKIP() << stores.whyNot();
        }
        ASSERT_EQ(On(kProvisioningPool).exitCode, 0);
        // Boards 3 and 4 new from assembly; 1 and 2 as the fixture made them.
        EXPECT_EQ(RunProgram(std::string(TQ5BENCH_PATH) + " create --bench " + bench.string() +
                                 " --numbers 3,4 --blank",
                             dir.path())
                      .exitCode,
                  0);
    }

    ProgramRun On(const std::string& arguments) {
        return Cli("--store " + stores.url() + " " + arguments);
    }

    std::string Serial(int board) {
        const auto spi = ReadBytes(bench / std::to_string(board) / "spi.bin");
        return std::string(spi.begin() + 0xFC00, spi.begin() + 0xFC08);
    }

    // The summary's board objects of a --json run, by board.
    static std::map<int, nlohmann::json> Boards(const ProgramRun& run) {
        std::map<int, nlohmann::json> boards;
        const auto lines = JsonLines(run.out);
        if (!lines.empty() && lines.back()["type"] == "summary") {
            for (const auto& board : lines.back()["boards"]) {
                boards[board["board"].get<int>()] = board;
            }
        }
        return boards;
    }

    TestStore stores{GetParam()};
};

TEST_P(Provisioning, BlankBoardsGetTheirIdentitiesOnceAndValidOnesAreKept) {
    auto run = On("--json provision --board 1,2,3,4 --pool line");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    auto boards = Boards(run);
    ASSERT_EQ(boards.size(), 4u) << run.out;
    EXPECT_EQ(boards[1]["identity"]["action"], "kept");
    EXPECT_EQ(boards[2]["identity"]["action"], "kept");
    // The two blank boards, provisioned at once, get the pool's first two, in either order.
    EXPECT_EQ(boards[3]["identity"]["action"], "provisioned");
    EXPECT_EQ(boards[4]["identity"]["action"], "provisioned");
    EXPECT_EQ((std::set<std::string>{Serial(3), Serial(4)}),
              (std::set<std::string>{"VM000101", "VM000102"}));
    for (const int board : {3, 4}) {
        EXPECT_EQ(boards[board]["identity"]["serial_text"], Serial(board));
        EXPECT_EQ(boards[board]["identity"]["mac"],
                  Serial(board) == "VM000101" ? "02:56:4d:01:00:00" : "02:56:4d:01:00:01");
    }

    // Again: every board kept, none issued twice.
    run = On("--json provision --board 3,4 --pool line");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    boards = Boards(run);
    EXPECT_EQ(boards[3]["identity"]["action"], "kept");
    EXPECT_EQ(boards[4]["identity"]["action"], "kept");
    const auto pool = JsonLines(On("--json pool show line").out).front();
    EXPECT_EQ(pool["committed"], 2);
    EXPECT_EQ(pool["free"], 897);
    EXPECT_EQ(pool["next"]["serial"], "VM000103");

    // Board 5 carries VM000101 with another MAC than the ledger's: kept, and warned of.
    ASSERT_EQ(RunProgram(std::string(TQ5BENCH_PATH) + " create --bench " + bench.string() +
                             " --numbers 5 --serial VM000101 --mac 02:56:4d:00:10:00",
                         dir.path())
                  .exitCode,
              0);
    run = On("provision --board 5 --pool line");
    EXPECT_EQ(run.exitCode, 3) << run.err;
    const std::string holder = Serial(3) == "VM000101" ? "3" : "4";
    EXPECT_NE(run.err.find("warning: the same identity on two boards: this board carries VM000101 "
                           "with MAC 02:56:4d:00:10:00, and the ledger has VM000101 with MAC "
                           "02:56:4d:01:00:00 committed on board " +
                           holder),
              std::string::npos)
        << run.err;

    // The provisioning jobs are in the history, found by the serial numbers they gave.
    const auto history = JsonLines(On("--json history --serial VM000102 --limit 0").out);
    const auto provisioned = std::count_if(history.begin(), history.end(), [](const auto& job) {
        return job["type"] == "job" && job["job"] == "provision" &&
               job["identity_action"] == "provisioned";
    });
    EXPECT_EQ(provisioned, 1);
}

TEST_P(Provisioning, ReworkUsedUpPoolsAndTheImageJobAfterProvisioning) {
    const struct {
        std::string arguments;
        int exitCode;
        std::string err;
    } cases[] = {
        {"provision --board 1 --pool line --replace", 2, "--replace: needs --reason TEXT"},
        {"provision --board 1 --pool line --reason x", 2, "--reason: is the reason of --replace"},
        {"provision --board 1 --pool nosuch", 1,
         "nosuch : ｼｽﾃﾑﾃﾞｰﾀを割り当てられません。\n  reason: there is no pool nosuch (the "
         "store's pools: line)"},
        {"provision --board 1 --pool line --replace --reason \"new SPI flash\"", 0,
         "identity replaced VM000101 (564d303030313031) MAC 02:56:4d:01:00:00, written and read "
         "back to match"},
        {"write --board 3 --provision line --system-data --u-boot " + small, 0,
         "identity provisioned VM000102"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto run = On(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        std::string err = run.err;
        std::erase(err, '\r');  // a Windows console's line ends
        EXPECT_NE(err.find(c.err), std::string::npos) << run.err;
    }
    EXPECT_EQ(Serial(1), "VM000101");
    const auto nor = ReadBytes(bench / "3" / "nor.bin");
    EXPECT_EQ(std::string(nor.begin() + 0x17FFC00, nor.begin() + 0x17FFC08), "VM000102")
        << "the image job wrote the provisioned record to its Linux place";

    // A small pool used up: refused, the board as it was.
    ASSERT_EQ(On("pool add tiny --serial-format VT{:06} --first 1 --last 1 --mac-first "
                 "02:56:4e:00:00:00 --mac-last 02:56:4e:00:00:00")
                  .exitCode,
              0);
    ASSERT_EQ(On("provision --board 4 --pool tiny").exitCode, 0);
    WriteText(bench / "calls.log", "");
    EXPECT_EQ(RunProgram(std::string(TQ5BENCH_PATH) + " create --bench " + bench.string() +
                             " --numbers 5 --blank",
                         dir.path())
                  .exitCode,
              0);
    const auto usedUp = On("provision --board 5 --pool tiny");
    EXPECT_EQ(usedUp.exitCode, 1);
    EXPECT_NE(usedUp.err.find("reason: pool tiny is used up"), std::string::npos) << usedUp.err;
    EXPECT_EQ(Serial(5), std::string(8, '\xff'));
}

// A provisioning job brought in from its JSON-lines record elsewhere keeps the identity it gave:
// found by it, with what it did and the pool, in JSON, CSV and the table alike.
TEST_P(Provisioning, AnImportedProvisioningJobIsFoundByTheIdentityItGave) {
    ASSERT_EQ(On("provision --board 3 --pool line").exitCode, 0);
    const std::string other = "--store sqlite:" + (dir / "office.db").string();
    const auto imported =
        Cli(other + " history --import " + (dir / "state" / "veldmark" / "jobs.jsonl").string());
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    const auto jobs = JsonLines(Cli("--json " + other + " history --serial VM000101").out);
    ASSERT_EQ(jobs.size(), 2u) << "the job and the result";
    EXPECT_EQ(jobs[0]["job"], "provision");
    EXPECT_EQ(jobs[0]["identity_action"], "provisioned");
    EXPECT_EQ(jobs[0]["identity_pool"], "line");
    EXPECT_EQ(jobs[0]["identity_at_end"]["mac"], "02:56:4d:01:00:00");
    const auto csv = Cli(other + " history --csv --serial VM000101").out;
    EXPECT_NE(csv.find(",identity_action,identity_pool,serial_at_end,serial_text_at_end,"
                       "mac_at_end,"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find(",provisioned,line,564d303030313031,VM000101,02:56:4d:01:00:00,"),
              std::string::npos)
        << csv;
    const auto table = Cli(other + " history --serial VM000101").out;
    EXPECT_NE(table.find("IDENTITY"), std::string::npos) << table;
    EXPECT_NE(table.find("provisioned VM000101 02:56:4d:01:00:00"), std::string::npos) << table;
}

// Boards that arrive carrying identities within a pool's ranges: the ledger learns each from the
// first job that reads it (provisioning, an image job before the pool was added, at another
// station), never issues its serial number or its MAC again, and warns, naming both boards,
// where two boards already carry the same identity; rework retires only the board's own entry.
TEST_P(Provisioning, NoIdentityIsEverIssuedThatABoardAlreadyCarries) {
    const auto create = [&](const std::string& arguments) {
        ASSERT_EQ(RunProgram(std::string(TQ5BENCH_PATH) + " create --bench " + bench.string() +
                                 " " + arguments,
                             dir.path())
                      .exitCode,
                  0)
            << arguments;
    };
    // Board 8 carries VM000009 and is seen by an image job before the pool is there.
    create("--numbers 8 --serial VM000009 --mac 02:56:4d:00:00:09");
    ASSERT_EQ(On("write --board 8 --system-data --u-boot " + small).exitCode, 0);
    ASSERT_EQ(On("pool add early --serial-format VM{:06} --first 1 --last 99 --mac-first "
                 "02:56:4d:00:00:00 --mac-last 02:56:4d:00:00:62")
                  .exitCode,
              0);
    // Board 5 from an earlier batch, kept at one station; the pool drawn from at another. Boards
    // 1 and 2 carry VM000001 and VM000002 with MACs :01 and :02, so the pool's VM000001 (MAC
    // :00) shares a serial number with board 1, and its VM000003 (MAC :02) a MAC with board 2.
    create("--numbers 5 --serial VM000005 --mac 02:56:4d:00:00:05");
    create("--numbers 6,7 --blank");
    auto run = On("--station one --json provision --board 5 --pool early");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto boards = Boards(run);
    if (boards.empty()) {
        const auto lines = JsonLines(run.out);
        ASSERT_FALSE(lines.empty());
        boards[5] = lines.back();
    }
    EXPECT_EQ(boards[5]["identity"]["action"], "kept");
    EXPECT_EQ(boards[5]["identity"]["found"], true) << "new to the ledger: entered as board 5's";
    run = On("--station two provision --board 1,2,3,4,6,7 --pool early");
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::set<std::string> serials, macs;
    for (int board = 1; board <= 8; ++board) {
        const auto spi = ReadBytes(bench / std::to_string(board) / "spi.bin");
        EXPECT_TRUE(serials.insert(std::string(spi.begin() + 0xFC00, spi.begin() + 0xFC08)).second)
            << "board " << board << "'s serial number is on another board too";
        EXPECT_TRUE(macs.insert(std::string(spi.begin() + 0xFC20, spi.begin() + 0xFC26)).second)
            << "board " << board << "'s MAC is on another board too";
    }
    auto pool = JsonLines(On("--json pool show early").out).front();
    EXPECT_EQ(pool["committed"], 8) << pool;
    EXPECT_EQ(pool["reserved"], 0);

    // Board 9 carries board 5's serial number with a MAC of its own: warned of, naming board 5.
    create("--numbers 9 --serial VM000005 --mac 02:56:4d:00:00:30");
    run = On("--json provision --board 9 --pool early");
    EXPECT_EQ(run.exitCode, 3) << run.err;
    const auto lines = JsonLines(run.out);
    const auto warning = std::find_if(lines.begin(), lines.end(),
                                      [](const auto& line) { return line["type"] == "warning"; });
    ASSERT_NE(warning, lines.end()) << run.out;
    EXPECT_NE((*warning)["text"].get<std::string>().find(
                  "the same identity on two boards: this board carries VM000005 with MAC "
                  "02:56:4d:00:00:30, and the ledger has VM000005 with MAC 02:56:4d:00:00:05 "
                  "committed on board 5 of station one"),
              std::string::npos)
        << *warning;

    // Rework of board 5 retires its own entry alone: one more retired, as many committed (the
    // new identity in place of the old), and board 9's MAC still held.
    pool = JsonLines(On("--json pool show early").out).front();
    const int committed = pool["committed"];
    run = On("--station one provision --board 5 --pool early --replace --reason rework");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("retired 564d303030303035 MAC 02:56:4d:00:00:05"), std::string::npos)
        << run.err;
    pool = JsonLines(On("--json pool show early").out).front();
    EXPECT_EQ(pool["retired"], 1);
    EXPECT_EQ(pool["committed"], committed);
    // At another station, board 5's number names another board: nothing of it is retired.
    run = On("--station two provision --board 5 --pool early --replace --reason rework");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("nothing was retired"), std::string::npos) << run.err;
    pool = JsonLines(On("--json pool show early").out).front();
    EXPECT_EQ(pool["retired"], 1);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, Provisioning,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return EngineName(info.param); });

}  // namespace
}  // namespace veldmark::test
