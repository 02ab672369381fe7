// A line in miniature: a station on the strict simulated bench with a record store, boards put
// into its heads and taken out by tq5bench as an operator would, on both engines.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "flash/Sha256.h"
#include "platform/Paths.h"
#include "platform/UtcTime.h"
#include "station/Heartbeat.h"
#include "store/StoreTime.h"
#include "tests/cli/CommandLineFixture.h"
#include "tests/cli/StationEvents.h"
#include "tests/cli/StationFixture.h"
#include "tests/support/FakePrinter.h"
#include "tests/support/TestStores.h"

namespace veldmark::test {
namespace {

TEST_P(Station, EachBoardAttachedPassesOnceWithItsOwnIdentityAndNoOtherBoardIsOpened) {
    // Board 5 stands in a head of the bench that is not the station's.
    ASSERT_EQ(Bench("attach 5 --new --blank"), 0);
    WriteText(bench / "5" / "calls.log", "");
    // Its output files apart from those of the programs run meanwhile.
    fs::create_directories(dir / "station");
    StartedProgram station(
        Environment() + VELDMARK_CLI_PATH + " --json --store " + stores.url() +
            " station --recipe krv-main --heads 1-4 --probe-every 0.1 --http off",
        dir / "station");
    ASSERT_TRUE(station.process().started()) << station.process().startError();

    std::set<std::string> serials;
    std::set<std::string> macs;
    for (const int board : {1, 2, 3, 4}) {
        ASSERT_EQ(Bench("attach " + std::to_string(board) + " --new --blank"), 0);
        const auto passed = WaitForState(station, board, "passed");
        ASSERT_FALSE(passed.empty());
        serials.insert(passed["serial"].get<std::string>());
        macs.insert(passed["mac"].get<std::string>());
        const auto nor = ReadBytes(bench / std::to_string(board) / "nor.bin");
        const auto want = ReadBytes(image);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), nor.begin() + 0x200000))
            << "board " << board << " holds the image at slot 2's address";
    }
    EXPECT_EQ(serials, (std::set<std::string>{"VR000001", "VR000002", "VR000003", "VR000004"}));
    EXPECT_EQ(macs.size(), 4u);

    // Board 1 taken out and put back: done, and not written again.
    ASSERT_EQ(Bench("detach 1"), 0);
    WaitForState(station, 1, "empty", 2);
    WriteText(bench / "1" / "calls.log", "");
    ASSERT_EQ(Bench("attach 1"), 0);
    const auto done = WaitForState(station, 1, "done");
    EXPECT_EQ(done["serial"], "VR000001");
    const std::string calls = ReadText(bench / "1" / "calls.log");
    EXPECT_EQ(calls.find("Erase"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("fmWrite"), std::string::npos) << calls;

    // The image changed under the recipe: the next board is refused, with both digests.
    std::string approved;
    for (const auto& line : JsonLines(On("recipe show krv-main").out)) {
        if (line["type"] == "recipe") {
            approved = line["files"][0]["sha256"];
        }
    }
    Image("line/images/uImage", 0x30000, 6);
    ASSERT_EQ(Bench("detach 2"), 0);
    WaitForState(station, 2, "empty", 2);
    ASSERT_EQ(Bench("attach 2 --new --blank"), 0);
    const auto refused = WaitForState(station, 2, "failed");
    const std::string reason = refused.value("reason", "");
    EXPECT_NE(reason.find("image file changed since the recipe was added"), std::string::npos)
        << reason;
    EXPECT_NE(reason.find(approved), std::string::npos) << reason;
    EXPECT_NE(reason.find(Sha256OfFile(image).value_or("?")), std::string::npos) << reason;

    // A Windows program without a console cannot be asked: ended instead.
    const bool asked = station.process().RequestStop(platform::StopSignal::Terminate);
    if (!asked) {
        station.process().Kill();
    }
    const auto run = station.Finish();
    if (asked) {
        EXPECT_EQ(run.exitCode, 143) << run.err;
    }
    EXPECT_EQ(ReadText(bench / "5" / "calls.log"), "") << "board 5 is no head of the station";

    // The store has each board's job under the recipe's version, once, and a row for the board
    // turned away, refused with why.
    int rows = 0;
    int refusedRows = 0;
    for (const auto& row : JsonLines(On("history").out)) {
        if (row["type"] != "job" || row["job"] != "image") {
            continue;
        }
        if (row["result"] == "refused") {
            ++refusedRows;
            EXPECT_EQ(row["board"], 2) << row.dump();
            EXPECT_NE(row["status"].get<std::string>().find("image file changed"),
                      std::string::npos)
                << row.dump();
            EXPECT_EQ(row["recipe"]["version"], 1) << row.dump();
            continue;
        }
        ++rows;
        EXPECT_EQ(row["result"], "ok") << row.dump();
        EXPECT_EQ(row["recipe"]["name"], "krv-main");
        EXPECT_EQ(row["recipe"]["version"], 1);
        // Each file where the board's process wrote it, as its row says.
        std::map<std::string, std::string> addresses;
        for (const auto& file : row["files"]) {
            addresses[file["role"].get<std::string>()] = file["address"].get<std::string>();
        }
        EXPECT_EQ(addresses, (std::map<std::string, std::string>{{"image", "0x00200000"},
                                                                 {"spi-boot", "0x00000000"},
                                                                 {"spi-boot2", "0x00010000"}}))
            << row.dump();
    }
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(refusedRows, 1);

    // Its heartbeat: what it ran and, stopped, what it came to (a station killed leaves its
    // last beat, a few seconds old).
    const auto stations = JsonLines(On("stations").out);
    ASSERT_FALSE(stations.empty());
    const auto& beat = stations.front();
    EXPECT_EQ(beat["type"], "station");
    EXPECT_EQ(beat["recipe"], "krv-main");
    EXPECT_EQ(beat["recipe_version"], 1);
    EXPECT_EQ(beat["start"], "auto");
    ASSERT_EQ(beat["heads"].size(), 4u);
    if (!asked) {
        return;
    }
    EXPECT_EQ(beat["state"], "stopped");
    EXPECT_EQ(beat["passed"], 4);
    EXPECT_EQ(beat["failed"], 1);
    EXPECT_EQ(beat["heads"][1]["state"], "failed");
    EXPECT_EQ(beat["heads"][2]["serial"], "VR000003");
}

// The station killed (SIGKILL) while a board is written, and started again: its next start
// finds the killed job's row abandoned, and the board, still in its head without a pass, is run
// again and passes with the identity it was given.
TEST_P(Station, AStationKilledMidJobRunsTheBoardAgainWhenStarted) {
    Image("line/images/uImage", 0x200000, 5);  // 32 pieces of 64 KiB, 0.1 s each
    const auto added = On("recipe add " + (dir / "line" / "krv-main.toml").string());
    ASSERT_EQ(added.exitCode, 0) << added.err;
    PacePrograms("100000");
    const std::string command = Environment() + VELDMARK_CLI_PATH + " --json --store " +
                                stores.url() + " station --recipe krv-main --heads 1 " +
                                "--probe-every 0.1 --http off";
    fs::create_directories(dir / "first");
    StartedProgram first(command, dir / "first");
    ASSERT_TRUE(first.process().started()) << first.process().startError();
    ASSERT_EQ(Bench("attach 1 --new --blank"), 0);
    WriteText(bench / "1" / "calls.log", "");
    // Killed once the image job programs the NOR flash.
    WaitForCall(1, "fmWriteDataBuffer");
    first.process().Kill();
    first.Finish();

    fs::create_directories(dir / "second");
    StartedProgram second(command, dir / "second");
    ASSERT_TRUE(second.process().started()) << second.process().startError();
    const auto passed = WaitForState(second, 1, "passed");
    EXPECT_EQ(passed["serial"], "VR000001");
    if (!second.process().RequestStop(platform::StopSignal::Terminate)) {
        second.process().Kill();
    }
    const auto run = second.Finish();
    EXPECT_NE(run.out.find("\"type\":\"swept\""), std::string::npos) << run.out;

    std::map<std::string, int> images;
    for (const auto& row : JsonLines(On("history --limit 0").out)) {
        if (row["type"] == "job" && row["job"] == "image") {
            ++images[row["result"].get<std::string>()];
        }
    }
    EXPECT_EQ(images, (std::map<std::string, int>{{"abandoned", 1}, {"ok", 1}}));
    const auto nor = ReadBytes(bench / "1" / "nor.bin");
    const auto want = ReadBytes(dir / "line" / "images" / "uImage");
    EXPECT_TRUE(std::equal(want.begin(), want.end(), nor.begin() + 0x200000));
}

// A recipe with a label: a printer on 127.0.0.1 receives one label per pass with the board's
// serial number and MAC; a printer that is not there fails no board, and says so; and the label
// command prints a board's label again, here into a folder.
TEST_P(Station, EachPassPrintsItsLabelAndALabelThatCannotBePrintedFailsNoBoard) {
    FakePrinter printer;
    ASSERT_NE(printer.port(), 0) << "no port to listen on";
    WriteText(dir / "line" / "board.zpl",
              "^XA^FO20,20^BCN,80^FD{serial}^FS^FO20,120^A0N,30^FD{mac_compact} {recipe}^FS^XZ");
    const auto recipe = [&](const std::string& printerAt) {
        WriteText(dir / "line" / "krv-main.toml",
                  "name = \"krv-main\"\nuimage = \"images/uImage\"\nsystem-data = true\n"
                  "provision = \"line\"\nlabel = \"board.zpl\"\nlabel-printer = \"" +
                      printerAt + "\"\n");
        const auto added = On("recipe add " + (dir / "line" / "krv-main.toml").string());
        EXPECT_EQ(added.exitCode, 0) << added.err;
    };
    recipe("tcp://127.0.0.1:" + std::to_string(printer.port()));
    fs::create_directories(dir / "station");
    {
        StartedProgram station(Environment() + VELDMARK_CLI_PATH + " --json --store " +
                                   stores.url() + " station --recipe krv-main --heads 1-2 " +
                                   "--probe-every 0.1 --http off",
                               dir / "station");
        ASSERT_TRUE(station.process().started()) << station.process().startError();
        for (const int board : {1, 2}) {
            ASSERT_EQ(Bench("attach " + std::to_string(board) + " --new --blank"), 0);
            const auto passed = WaitForState(station, board, "passed");
            EXPECT_EQ(passed.value("label", ""),
                      "printed: tcp://127.0.0.1:" + std::to_string(printer.port()));
        }
        station.process().Kill();
        station.Finish();
    }
    const auto labels = printer.labels();
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0],
              "^XA^FO20,20^BCN,80^FDVR000001^FS^FO20,120^A0N,30^FD025652000000 krv-main@2^FS^XZ");
    EXPECT_NE(labels[1].find("^FDVR000002^FS"), std::string::npos) << labels[1];
    EXPECT_NE(labels[1].find("025652000001"), std::string::npos) << labels[1];

    // No printer there: the board passes, and its label is said not printed.
    recipe("tcp://127.0.0.1:1");
    ASSERT_EQ(Bench("detach 1"), 0);
    ASSERT_EQ(Bench("attach 1 --new --blank"), 0);
    fs::create_directories(dir / "again");
    StartedProgram station(Environment() + VELDMARK_CLI_PATH + " --json --store " + stores.url() +
                               " station --recipe krv-main --heads 1 --probe-every 0.1 --http off",
                           dir / "again");
    const auto passed = WaitForState(station, 1, "passed");
    EXPECT_EQ(passed.value("label", "").rfind("not printed: ", 0), 0u) << passed.dump();
    station.process().Kill();
    station.Finish();

    // Printed again, into a folder.
    const auto again = On("label --serial VR000002 --to folder:" + (dir / "labels").string());
    EXPECT_EQ(again.exitCode, 1) << "the folder is not there: " << again.out << again.err;
    fs::create_directories(dir / "labels");
    const auto printed = On("label --serial VR000002 --to folder:" + (dir / "labels").string());
    ASSERT_EQ(printed.exitCode, 0) << printed.err;
    // Printed once more: a file of its own, the first kept.
    const auto reprinted = On("label --serial VR000002 --to folder:" + (dir / "labels").string());
    ASSERT_EQ(reprinted.exitCode, 0) << reprinted.err;
    // Each label printed again is in the audit trail, with where it went.
    auto audit = JsonLines(On("audit").out);
    std::erase_if(
        audit, [](const auto& line) { return line.value("action", "") != "label printed again"; });
    ASSERT_EQ(audit.size(), 2u) << On("audit").out;
    EXPECT_NE(audit.front()["after"]["label"].get<std::string>().find("labels"), std::string::npos)
        << audit.front();
    std::vector<fs::path> files(fs::directory_iterator(dir / "labels"), {});
    ASSERT_EQ(files.size(), 2u);
    for (const fs::path& file : files) {
        EXPECT_EQ(file.extension(), ".zpl") << file;
        EXPECT_NE(ReadText(file).find("^FDVR000002^FS"), std::string::npos) << file;
        EXPECT_NE(ReadText(file).find("krv-main@2"), std::string::npos) << file;
    }
    EXPECT_EQ(On("label --serial VR000099").exitCode, 1);
}

// The line's PostgreSQL server stopped while a board is written (a server of this test's own, so
// that no other test loses its server), and the file of rows kept meanwhile unable to take one (a
// folder where it should be, as a full disk refuses it): the board finishes and passes, its row
// held in memory; no new board starts while the server is away or the row is not kept; once the
// file takes it, and the server is back, the row is written, the waiting board runs, and every
// row is there once.
using StationAndServer = CommandLine;

TEST_F(StationAndServer, AServerAwayMidLineLosesNoRowAndStartsNoBoardUntilItIsBack) {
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
    const auto cli = [&](const std::string& arguments) {
        return Cli("--json --store " + url + " " + arguments);
    };
    const auto benchTool = [&](const std::string& arguments) {
        return RunProgram(
                   std::string(TQ5BENCH_PATH) + " " + arguments + " --bench " + bench.string(),
                   dir.path())
            .exitCode;
    };
    fs::create_directories(dir / "line");
    Image("line/two-mib.bin", 0x200000, 3);
    WriteText(
        dir / "line" / "krv.toml",
        "name = \"krv\"\nuimage = \"two-mib.bin\"\nsystem-data = true\nprovision = \"line\"\n");
    ASSERT_EQ(cli("pool add line --serial-format VR{:06} --first 1 --last 9 "
                  "--mac-first 02:56:52:00:00:00 --mac-last 02:56:52:00:00:08")
                  .exitCode,
              0);
    ASSERT_EQ(cli("recipe add " + (dir / "line" / "krv.toml").string()).exitCode, 0);
    ASSERT_EQ(benchTool("detach 1"), 0);
    ASSERT_EQ(benchTool("detach 2"), 0);
    PacePrograms("100000");  // the image's 32 pieces of 64 KiB, 0.1 s each

    fs::create_directories(dir / "station");
    StartedProgram station(Environment() + VELDMARK_CLI_PATH + " --json --store " + url +
                               " --station line-a station --recipe krv --heads 1-2 "
                               "--probe-every 0.1 --http off",
                           dir / "station");
    ASSERT_TRUE(station.process().started()) << station.process().startError();
    ASSERT_EQ(benchTool("attach 1 --new --blank"), 0);
    WriteText(bench / "1" / "calls.log", "");
    // Provisioned, and programming the NOR flash.
    WaitForCall(1, "fmWriteDataBuffer");
    const fs::path unwritten = dir / "state" / "veldmark" / "unwritten-rows-line-a.jsonl";
    fs::create_directories(unwritten);
    ASSERT_EQ(RunProgram(server + " stop " + data, dir.path()).exitCode, 0);
    WaitForState(station, 1, "passed");
    WaitForOutput(station, "the record store is away");
    WaitForOutput(station, "cannot be kept in " + unwritten.string());

    // Away: an attached board waits.
    ASSERT_EQ(benchTool("attach 2 --new --blank"), 0);
    WaitForState(station, 2, "attached");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(HeadEvents(station.WrittenSoFar())[2].back()["state"], "attached");

    // The file takes the held row; then the server is back: the kept row written, the waiting
    // board run.
    fs::remove_all(unwritten);
    WaitForOutput(station, "the job rows held are kept again");
    ASSERT_EQ(RunProgram(server + " start " + data, dir.path()).exitCode, 0);
    const auto passed = WaitForState(station, 2, "passed");
    EXPECT_EQ(passed["serial"], "VR000002");
    WaitForOutput(station, "kept while the store was away written to it");
    if (station.process().RequestStop(platform::StopSignal::Interrupt)) {
        EXPECT_EQ(station.Finish().exitCode, 130);
    }

    std::map<std::string, int> rows;  // kind and result
    std::set<std::string> ids;
    for (const auto& row : JsonLines(cli("history --limit 0").out)) {
        if (row["type"] == "job") {
            ++rows[row["job"].get<std::string>() + " " + row["result"].get<std::string>()];
            EXPECT_TRUE(ids.insert(row["job_id"].get<std::string>()).second) << "once";
        }
    }
    EXPECT_EQ(rows, (std::map<std::string, int>{{"image ok", 2}, {"provision ok", 2}}))
        << station.WrittenSoFar();
}

// Clones, boards carrying one identity: a board carrying the identity of a board that passed,
// over a NOR flash that does not hold what the pass wrote, is flagged and not written; the board
// that passed, put back while the copy is in its head, is flagged as well; alone again, it is
// done.
TEST_P(Station, BoardsCarryingOneIdentityAreFlaggedAndNeitherIsWritten) {
    // Board 2 waits out of its head, blank, to be made a copy of board 1.
    ASSERT_EQ(Bench("attach 2 --new --blank"), 0);
    ASSERT_EQ(Bench("detach 2"), 0);
    fs::create_directories(dir / "station");
    StartedProgram station(
        Environment() + VELDMARK_CLI_PATH + " --json --store " + stores.url() +
            " station --recipe krv-main --heads 1-4 --probe-every 0.1 --http off",
        dir / "station");
    ASSERT_TRUE(station.process().started()) << station.process().startError();
    ASSERT_EQ(Bench("attach 1 --new --blank"), 0);
    const auto passed = WaitForState(station, 1, "passed");
    ASSERT_EQ(passed.value("serial", ""), "VR000001");
    ASSERT_EQ(Bench("detach 1"), 0);
    WaitForState(station, 1, "empty", 2);

    // The copy: board 1's SPI flash, its identity record with it, over a blank NOR flash.
    WriteBytes(bench / "2" / "spi.bin", ReadBytes(bench / "1" / "spi.bin"));
    WriteText(bench / "2" / "calls.log", "");
    ASSERT_EQ(Bench("attach 2"), 0);
    const auto copy = WaitForState(station, 2, "failed");
    const std::string copyReason = copy.value("reason", "");
    EXPECT_EQ(copyReason.rfind("the same identity on two boards: board 2 carries VR000001", 0), 0u)
        << copyReason;
    EXPECT_NE(copyReason.find("passed krv-main@1"), std::string::npos) << copyReason;

    // Board 1 back while the copy is in its head: both carry one identity at once.
    WriteText(bench / "1" / "calls.log", "");
    ASSERT_EQ(Bench("attach 1"), 0);
    const auto original = WaitForState(station, 1, "failed");
    const std::string originalReason = original.value("reason", "");
    EXPECT_EQ(originalReason.rfind("the same identity on two boards: board 1 carries VR000001", 0),
              0u)
        << originalReason;
    EXPECT_NE(originalReason.find("as board 2 does"), std::string::npos) << originalReason;
    for (const int board : {1, 2}) {
        const std::string calls = ReadText(bench / std::to_string(board) / "calls.log");
        EXPECT_EQ(calls.find("Erase"), std::string::npos) << "board " << board << ": " << calls;
        EXPECT_EQ(calls.find("fmWrite"), std::string::npos) << "board " << board << ": " << calls;
    }

    // The copy taken out, board 1 put back alone: done, its flash holding what its pass wrote.
    ASSERT_EQ(Bench("detach 2"), 0);
    ASSERT_EQ(Bench("detach 1"), 0);
    WaitForState(station, 1, "empty", 3);
    WaitForState(station, 2, "empty", 2);
    ASSERT_EQ(Bench("attach 1"), 0);
    EXPECT_EQ(WaitForState(station, 1, "done").value("serial", ""), "VR000001");
    station.process().Kill();
    station.Finish();
    // Each board turned away has its row, refused with why: history finds it by its board.
    std::vector<int> refused;
    for (const auto& row : JsonLines(On("history").out)) {
        if (row["type"] == "job" && row["result"] == "refused" &&
            row["status"].get<std::string>().rfind("the same identity on two boards", 0) == 0) {
            refused.push_back(row["board"].get<int>());
        }
    }
    EXPECT_EQ(refused, (std::vector<int>{1, 2})) << "newest first: board 1, beside the copy";
}

// A board taken out of its head during its job: recorded as taken out, not as a fault of its
// flash, in its head and in its row.
TEST_P(Station, ABoardTakenOutDuringItsJobIsRecordedAsTakenOut) {
    Image("line/images/uImage", 0x200000, 5);  // 32 pieces of 64 KiB, 0.1 s each
    const auto added = On("recipe add " + (dir / "line" / "krv-main.toml").string());
    ASSERT_EQ(added.exitCode, 0) << added.err;
    PacePrograms("100000");
    fs::create_directories(dir / "station");
    StartedProgram station(Environment() + VELDMARK_CLI_PATH + " --json --store " + stores.url() +
                               " station --recipe krv-main --heads 1 --probe-every 0.1 --http off",
                           dir / "station");
    ASSERT_TRUE(station.process().started()) << station.process().startError();
    ASSERT_EQ(Bench("attach 1 --new --blank"), 0);
    WriteText(bench / "1" / "calls.log", "");
    WaitForCall(1, "fmWriteDataBuffer");
    ASSERT_EQ(Bench("detach 1"), 0);
    const auto failed = WaitForEvent(station, 1, "failed");
    EXPECT_EQ(failed.value("reason", "").rfind("the board was taken out during the job", 0), 0u)
        << failed.dump();
    station.process().Kill();
    station.Finish();
    std::vector<std::string> statuses;
    for (const auto& row : JsonLines(On("history").out)) {
        if (row["type"] == "job" && row["job"] == "image") {
            statuses.push_back(row["status"].get<std::string>());
        }
    }
    EXPECT_EQ(statuses, std::vector<std::string>{"the board was taken out during the job"});
}

// A board's process that dies holding the identity it reserved: the reservation is voided as the
// station sees the board fail, never issued again, not left reserved until the station's next
// start.
TEST_P(Station, AReservationOfABoardsProcessThatDiedIsVoidedAtOnce) {
    ASSERT_EQ(Bench("attach 1 --new --blank"), 0);
    ASSERT_EQ(Bench("detach 1"), 0);
    // Its first SPI program is provisioning's, of the identity it reserved.
    WriteText(bench / "1" / "faults", "crash SPIFLASH_page_program 1\n");
    fs::create_directories(dir / "station");
    StartedProgram station(Environment() + VELDMARK_CLI_PATH + " --json --store " + stores.url() +
                               " --station line-a station --recipe krv-main --heads 1 "
                               "--probe-every 0.1 --http off",
                           dir / "station");
    ASSERT_TRUE(station.process().started()) << station.process().startError();
    ASSERT_EQ(Bench("attach 1"), 0);
    const auto failed = WaitForState(station, 1, "failed");
    EXPECT_NE(failed.value("reason", "").find("ended"), std::string::npos) << failed.dump();
    // Read as this host's station, not line-a: a program of line-a voids them as it starts.
    nlohmann::json pool;
    for (const auto& line : JsonLines(On("pool list").out)) {
        pool = line["type"] == "pool" ? line : pool;
    }
    ASSERT_TRUE(pool.is_object());
    EXPECT_EQ(pool["reserved"], 0) << pool.dump();
    EXPECT_EQ(pool["voided"], 1) << pool.dump();
    station.process().Kill();
    station.Finish();
}

// A station whose clock runs 3 h ahead (by faketime, where it is installed): it is told, and its
// heartbeat says so; the line sees it by the store's clock, up while it runs and silent once it
// is gone, where its own clock kept it "up" for hours.
TEST_P(Station, AStationWhoseClockIsOffIsToldAndSeenByTheStoresClock) {
    if (GetParam() != Engine::Postgres) {
        GTEST_SKIP() << "a SQLite file's clock is the station's own";
    }
    if (RunProgram("bash -c true", dir.path()).exitCode != 0) {
        GTEST_SKIP() << "faketime's library is preloaded into Linux programs alone (on Windows)";
    }
    // faketime's library preloaded into the station itself (the faketime command would run it
    // as a child of its own, which a kill would not reach).
    std::string preload;
    for (const char* arch : {"x86_64-linux-gnu", "aarch64-linux-gnu", "i386-linux-gnu"}) {
        const fs::path library = fs::path("/usr/lib") / arch / "faketime" / "libfaketime.so.1";
        if (fs::exists(library)) {
            preload = library.string();
        }
    }
    if (preload.empty()) {
        GTEST_SKIP()
            << "no faketime to run a station with its clock off (apt-get install faketime)";
    }
    fs::create_directories(dir / "station");
    // The sanitizers' runtime need not come first where faketime's library is preloaded. A
    // computer's clock that is off moves its wall clock alone: faketime's monotonic clock, moved
    // too, would leave the waits it does not see (a condition's, through the C library's newer
    // calls) 3 h long.
    StartedProgram station(Environment() +
                               "ASAN_OPTIONS=" + platform::GetEnv("ASAN_OPTIONS").value_or("") +
                               ":verify_asan_link_order=0 LD_PRELOAD=" + preload +
                               " FAKETIME=+3h FAKETIME_DONT_FAKE_MONOTONIC=1 " + VELDMARK_CLI_PATH +
                               " --json --store " + stores.url() +
                               " --station line-a station --recipe krv-main --heads 1 "
                               "--probe-every 0.1 --http off",
                           dir / "station");
    ASSERT_TRUE(station.process().started()) << station.process().startError();
    WaitForOutput(station, "this station's clock is 108");  // 10800 s, give or take a second
    WaitForOutput(station, " s ahead of the record store's");
    const auto stateOf = [&] {
        for (const auto& line : JsonLines(On("stations").out)) {
            if (line["type"] == "station" && line["station"] == "line-a") {
                return line;
            }
        }
        return nlohmann::json::object();
    };
    // Its next beat's note says so.
    const auto told = [](const nlohmann::json& beat) {
        return beat.contains("note") && beat["note"].is_string() &&
               beat["note"].get<std::string>().find("s ahead of the record store's") !=
                   std::string::npos;
    };
    auto beat = stateOf();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!told(beat) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        beat = stateOf();
    }
    EXPECT_TRUE(told(beat)) << beat.dump();
    EXPECT_EQ(beat.value("state", ""), "up") << beat.dump();

    // Its board's rows bear its times, 3 h ahead, and the store's beside them. A job of a
    // program on time, after it, comes first in the history, and the last hour by the store's
    // clock holds both.
    ASSERT_EQ(Bench("attach 1 --new --blank"), 0);
    WaitForState(station, 1, "passed");
    ASSERT_EQ(Bench("attach 2"), 0);
    On("verify --board 2 --uimage " + image);  // its result is not the point
    const auto hourAgo = platform::UtcText(
        std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()) -
            std::chrono::hours(1),
        platform::kStoreTime);
    auto history = JsonLines(On("history --limit 0 --since " + hourAgo).out);
    std::erase_if(history, [](const auto& line) { return line["type"] != "job"; });
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.front()["job"], "verify") << history.front().dump();
    const auto ahead = std::find_if(history.begin(), history.end(),
                                    [](const auto& line) { return line["job"] == "image"; });
    ASSERT_NE(ahead, history.end());
    const auto started = store::ParseUtcTime((*ahead)["started"].get<std::string>());
    const auto stored = store::ParseUtcTime((*ahead)["stored"].get<std::string>());
    ASSERT_TRUE(started && stored) << ahead->dump();
    EXPECT_GT(*started - *stored, std::chrono::minutes(170)) << ahead->dump();
    station.process().Kill();
    station.Finish();
    std::this_thread::sleep_for(station::kSilentAfter + std::chrono::seconds(2));
    EXPECT_EQ(stateOf().value("state", ""), "silent");
}

INSTANTIATE_TEST_SUITE_P(BothEngines, Station, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return EngineName(info.param); });

// The station's page cannot be served where another program listens: said, and no board is
// run.
TEST_P(Station, APortAlreadyTakenIsSaidAndTheStationDoesNotStart) {
    FakePrinter taken;
    ASSERT_NE(taken.port(), 0) << "no port to listen on";
    ASSERT_EQ(Bench("attach 1 --new --blank"), 0);
    fs::create_directories(dir / "station");
    StartedProgram station(
        Environment() + VELDMARK_CLI_PATH + " --store " + stores.url() +
            " station --recipe krv-main --heads 1 --http 127.0.0.1:" + std::to_string(taken.port()),
        dir / "station");
    ASSERT_TRUE(station.process().started()) << station.process().startError();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (station.WrittenSoFar().find("port is taken") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string said = station.WrittenSoFar();
    if (said.find("port is taken") == std::string::npos) {
        station.process().Kill();
    }
    const auto run = station.Finish();
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("cannot listen on 127.0.0.1:" + std::to_string(taken.port())),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadText(bench / "1" / "calls.log").find("fmWrite"), std::string::npos);
}

}  // namespace
}  // namespace veldmark::test
