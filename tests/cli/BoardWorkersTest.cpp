// Several boards, each in a worker process of its own: the board library called in its own order
// on every board, a worker that crashes or hangs failing its board alone with a record of how
// far it got, a stop request reaching every board, and no worker outliving the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/CommandLineFixture.h"

namespace veldmark::test {
namespace {

constexpr int kBoards = 8;

class BoardWorkers : public CommandLine {
  protected:
    BoardWorkers() {
        EXPECT_EQ(test::RunProgram(std::string(TQ5BENCH_PATH) + " create --bench " +
                                       bench.string() + " --numbers 3,4,5,6,7,8,9",
                                   dir.path())
                      .exitCode,
                  0);
        for (int board = 1; board <= kBoards + 1; ++board) {
            identities[board] = SpiIdentity(board);
        }
    }

    // Every board's own call log, started empty, and the bench's.
    void LogCalls() {
        test::WriteText(bench / "calls.log", "");
        for (int board = 1; board <= kBoards + 1; ++board) {
            test::WriteText(BoardLog(board), "");
        }
    }

    fs::path BoardLog(int board) const { return bench / std::to_string(board) / "calls.log"; }

    // The board's calls, its handle's number taken out (each process numbers its own).
    std::string CallsOf(int board) const {
        return std::regex_replace(test::ReadText(BoardLog(board)), std::regex(" h=[0-9]+ "), " h ");
    }

    std::map<int, nlohmann::json> LastRecords() {
        std::map<int, nlohmann::json> records;
        for (const auto& line :
             JsonLines(test::ReadText(dir / "state" / "veldmark" / "jobs.jsonl"), false)) {
            records[line["board"].get<int>()] = line;
        }
        return records;
    }

    static std::string Boards(int from, int to) {
        std::string list;
        for (int board = from; board <= to; ++board) {
            if (!list.empty()) {
                list += ',';
            }
            list += std::to_string(board);
        }
        return list;
    }

    std::map<int, std::vector<std::uint8_t>> identities;
};

// Eight boards at once make, board for board, the very calls one board alone makes, none of
// them refused by the library's rule, and every board ends with the image.
TEST_F(BoardWorkers, EveryBoardGetsTheCallsOfABoardAlone) {
    LogCalls();
    const std::string job = " --system-data --verify --u-boot " + small;
    const auto alone = Cli("write --board 9" + job);
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    const std::string reference = std::regex_replace(CallsOf(9), std::regex("board=9"), "board=N");
    ASSERT_NE(reference.find("fmWriteDataBuffer"), std::string::npos);

    test::WriteText(bench / "calls.log", "");
    const auto run = Cli("write --board " + Boards(1, kBoards) + job);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto image = test::ReadBytes(small);
    for (int board = 1; board <= kBoards; ++board) {
        SCOPED_TRACE("board " + std::to_string(board));
        EXPECT_EQ(
            std::regex_replace(CallsOf(board), std::regex("board=" + std::to_string(board) + " "),
                               "board=N "),
            reference);
        EXPECT_EQ(NorStart(board, image.size()), image);
        EXPECT_EQ(SpiIdentity(board), identities[board]);
    }
    const std::string log = test::ReadText(bench / "calls.log");
    EXPECT_EQ(log.find("two threads"), std::string::npos);
    EXPECT_EQ(Occurrences(log, "OpenIPDev"), static_cast<std::size_t>(kBoards));
}

// A worker that dies inside a library call (the library's own fault) fails its board alone:
// its reason, the job's record as far as its worker told it, the identity record untouched, the
// board free for the next job; the other boards complete.
TEST_F(BoardWorkers, ABoardWhoseWorkerCrashesFailsAloneAndIsRecorded) {
    // The job's last NOR read is the identity record's read-back: counted on a board alone.
    const std::string job = " --system-data --u-boot " + small;
    LogCalls();
    ASSERT_EQ(Cli("write --board 9" + job).exitCode, 0);
    const std::string readBack =
        std::to_string(Occurrences(test::ReadText(BoardLog(9)), "fmReadDataBuffer"));
    const struct {
        int board;
        std::string fault;
        bool opened;
    } crashes[] = {
        {1, "crash OpenIPDev 1", false},
        {2, "crash SPIFLASH_page_program 1", true},
        {3, "crash fmSectorErase 2", true},
        {4, "crash fmReadDataBuffer " + readBack, true},
    };
    for (const auto& crash : crashes) {
        test::WriteText(bench / std::to_string(crash.board) / "faults", crash.fault + "\n");
    }
    LogCalls();
    const auto run =
        Cli("write --board " + Boards(1, kBoards) + " --system-data --u-boot " + small);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const auto records = LastRecords();
    const auto image = test::ReadBytes(small);
    for (const auto& crash : crashes) {
        SCOPED_TRACE(crash.fault);
        const std::string tag = "board " + std::to_string(crash.board) + ": ";
        EXPECT_NE(run.err.find(tag + "ﾎﾞｰﾄﾞ番号=" + std::to_string(crash.board) +
                               " : ﾎﾞｰﾄﾞの処理が途中で終わりました。\n" + tag +
                               "  reason: the board's process ended: "),
                  std::string::npos)
            << run.err;
        EXPECT_NE(CallsOf(crash.board).find(crash.fault.substr(6, crash.fault.find(' ', 6) - 6)),
                  std::string::npos);
        EXPECT_NE(test::ReadText(BoardLog(crash.board)).find("(crash)"), std::string::npos);
        // How it ended, as the system tells it: SIGABRT on Linux, exit 3 from abort on Windows.
        const std::string reason = records.at(crash.board)["errors"][0]["reason"];
        EXPECT_TRUE(reason == "the board's process ended: SIGABRT" ||
                    reason == "the board's process ended: exit 3")
            << reason;
        EXPECT_EQ(SpiIdentity(crash.board), identities[crash.board]);
        const nlohmann::json& record = records.at(crash.board);
        EXPECT_EQ(record["result"], "failed");
        EXPECT_EQ(record["errors"][0]["id"], 3039);
        // What the worker told before it died: the identity it read, the files it began.
        EXPECT_EQ(record["identity"].is_object(), crash.opened) << record.dump();
        EXPECT_EQ(record["files"].empty(), !crash.opened) << record.dump();
    }
    for (int board = 5; board <= kBoards; ++board) {
        EXPECT_EQ(records.at(board)["result"], "ok") << board;
        EXPECT_EQ(NorStart(board, image.size()), image) << board;
    }

    // The dead workers left no board open: with the faults gone every board takes the job.
    for (const auto& crash : crashes) {
        fs::remove(bench / std::to_string(crash.board) / "faults");
    }
    const auto again = Cli("write --board " + Boards(1, 4) + job);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    for (const auto& crash : crashes) {
        EXPECT_EQ(NorStart(crash.board, image.size()), image) << crash.board;
    }
}

// A worker that stops answering (a library call that never returns) is given up after
// --board-timeout seconds of silence; the others are not held up by it.
TEST_F(BoardWorkers, AHangingBoardIsGivenUpAfterTheTimeout) {
    test::WriteText(bench / "2" / "faults", "hang fmSectorErase 1\n");
    const auto started = std::chrono::steady_clock::now();
    const auto run =
        Cli("--json write --board 1,2,3 --board-timeout 2 --system-data --u-boot " + small);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_LT(took, std::chrono::seconds(60)) << "the hanging worker was given up";
    const auto summary = JsonLines(run.out).back();
    ASSERT_EQ(summary["type"], "summary");
    for (const auto& board : summary["boards"]) {
        const bool hung = board["board"] == 2;
        EXPECT_EQ(board["result"], hung ? "failed" : "ok") << board.dump();
    }
    const auto records = LastRecords();
    EXPECT_EQ(records.at(2)["errors"][0]["reason"], "no word from the board for 2 s");
    EXPECT_EQ(SpiIdentity(2), identities[2]);

    // The given-up worker was ended: the board is free again.
    fs::remove(bench / "2" / "faults");
    EXPECT_EQ(Cli("write --board 2 --u-boot " + small).exitCode, 3);  // its identity's warnings
}

// Ctrl-C in the middle of an eight-board job: every board's job ends at its next safe point as
// interrupted, each with its record, and the program with the shell's status for the signal.
TEST_F(BoardWorkers, AStopRequestReachesEveryBoard) {
    PaceSectorErases("100000");
    const std::string image = Image("two-mib.bin", 0x200000, 3);
    test::StartedProgram program(Environment() + VELDMARK_CLI_PATH + " --json write --board " +
                                     Boards(1, kBoards) + " --uimage " + image,
                                 dir.path());
    ASSERT_TRUE(program.process().started()) << program.process().startError();
    WaitForOutput(program, "ｾｸﾀ消去");
    if (!program.process().RequestStop(platform::StopSignal::Interrupt)) {
        program.Finish();
        GTEST_SKIP() << "this system cannot send the request to a program here";
    }
    const auto run = program.Finish();
    EXPECT_EQ(run.exitCode, 130) << run.err;
    const auto summary = JsonLines(run.out).back();
    ASSERT_EQ(summary["type"], "summary");
    ASSERT_EQ(summary["boards"].size(), static_cast<std::size_t>(kBoards));
    for (const auto& board : summary["boards"]) {
        EXPECT_EQ(board["result"], "interrupted") << board.dump();
    }
    const auto records = LastRecords();
    for (int board = 1; board <= kBoards; ++board) {
        EXPECT_EQ(records.at(board)["result"], "interrupted") << board;
        EXPECT_EQ(SpiIdentity(board), identities[board]) << board;
    }
}

// The program killed outright (no chance to tell its workers): its workers end with it, and
// leave their boards free for the next program.
TEST_F(BoardWorkers, NoWorkerOutlivesItsProgram) {
    PaceSectorErases("200000");
    LogCalls();
    const std::string image = Image("two-mib.bin", 0x200000, 3);
    test::StartedProgram program(Environment() + VELDMARK_CLI_PATH + " write --board " +
                                     Boards(1, kBoards) + " --uimage " + image,
                                 dir.path());
    ASSERT_TRUE(program.process().started()) << program.process().startError();
    WaitForOutput(program, "ｾｸﾀ消去");
    program.process().Kill();
    program.Finish();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // A worker still alive would go on with its paced erases, one every 0.2 s.
    const std::string log = test::ReadText(bench / "calls.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(test::ReadText(bench / "calls.log"), log) << "a worker went on";
    EXPECT_EQ(log.find("fmWriteDataBuffer"), std::string::npos);
    const auto next = Cli("write --board " + Boards(1, kBoards) + " --u-boot " + small);
    EXPECT_EQ(next.err.find("another process"), std::string::npos) << next.err;
    EXPECT_NE(next.exitCode, 1) << next.err;
}

}  // namespace
}  // namespace veldmark::test
