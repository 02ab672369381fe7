// Several boards at once: each board's job its own, its lines tagged with its number, one
// board's failure leaving the others complete, and the exit status over them all.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CommandLineFixture.h"

namespace veldmark::test {
namespace {

// Runs one command over several bench boards and checks that each board is handled for itself. The
// fixture makes a bench of three boards; a test may put a "faults" file into one board's folder to
// make its flash write fail, then compares that board with the others. The outcome is checked in
// the flash contents, the tagged text lines, the JSON lines and the job record. The exit status
// covers the whole run: 0 when all boards are well, 3 when one only has warnings, 1 when one
// fails.
class SeveralBoards : public CommandLine {
  protected:
    SeveralBoards() {
        // EXPECT, because an ASSERT cannot be used in a constructor.
        EXPECT_EQ(test::RunProgram(std::string(TQ5BENCH_PATH) + " create --bench " +
                                       bench.string() + " --numbers 3",
                                   dir.path())
                      .exitCode,
                  0);
    }
};

TEST_F(SeveralBoards, EveryBoardIsWrittenAndTheExitStatusCoversThemAll) {
    auto run = Cli("write --board all --system-data --u-boot " + small);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // The U-Boot image goes to the very start of the NOR flash, so the first image.size() bytes of
    // each board must equal the file.
    const auto image = test::ReadBytes(small);
    for (const int board : {1, 2, 3}) {
        const std::string tag = "board " + std::to_string(board) + ": ";
        EXPECT_NE(run.err.find(tag + "接続中...\n"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(tag + "完了...\n"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(tag + "ok, exit 0, "), std::string::npos) << run.err;
        EXPECT_EQ(NorStart(board, image.size()), image) << "board " << board;
    }
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 can match only at the start of the line, so this asks whether the
        // line begins with the tag.
        EXPECT_EQ(line.rfind("board ", 0), 0u) << "a line of no board: " << line;
    }

    // Board 1 has its record at the Linux place now; new board 4 has not: all complete, some
    // with the identity warnings.
    EXPECT_EQ(test::RunProgram(
                  std::string(TQ5BENCH_PATH) + " create --bench " + bench.string() + " --numbers 4",
                  dir.path())
                  .exitCode,
              0);
    // No --system-data this time: board 1 still has its record from the first write, the new board
    // 4 never got one.
    run = Cli("write --board 1,4 --u-boot " + small);
    // Board 1 ends with 0 and board 4 with 3, and the run takes the 3.
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_NE(run.err.find("board 1: 完了...\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("board 4: 完了... WARNNING-Invald-Seral"), std::string::npos);
    EXPECT_NE(run.err.find("board 4: warnings, exit 3, "), std::string::npos);

    // A list of one keeps the tagged form.
    run = Cli("restore-sdk --board 2,");
    // The empty place after the comma gives exit 2, while the full list 2,3 below runs.
    EXPECT_EQ(run.exitCode, 2);
    run = Cli("restore-sdk --board 2,3");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("board 3: ROMﾌｧｲﾙ書き込み\n"), std::string::npos) << run.err;
}

TEST_F(SeveralBoards, AFailingBoardLeavesTheOthersCompleteAndTheRunFails) {
    // Only board 2 gets the fault. Board 9 is not on the bench, so the run has two kinds of
    // failure: one while writing, one while connecting.
    test::WriteText(bench / "2" / "faults", "fmWriteDataBuffer 2\n");
    const auto run = Cli("write --board 1,2,3,9 --system-data --u-boot " + small);
    // Two boards complete and two fail; a single failure is enough for 1.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("board 2: BINﾌｧｲﾙ1 : FLASHﾗｲﾄに失敗しました。\n"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("board 9: ﾎﾞｰﾄﾞ番号=9 : 接続できません。\n"), std::string::npos)
        << run.err;
    const auto image = test::ReadBytes(small);
    for (const int board : {1, 3}) {
        EXPECT_NE(run.err.find("board " + std::to_string(board) + ": 完了...\n"),
                  std::string::npos);
        EXPECT_EQ(NorStart(board, image.size()), image) << "board " << board;
    }
    // The write stopped partway, so board 2 must not hold the whole image.
    EXPECT_NE(NorStart(2, image.size()), image);

    // Each board's job has its own line in the record, the failed ones too.
    std::map<int, nlohmann::json> records;
    for (const auto& record :
         JsonLines(test::ReadText(dir / "state" / "veldmark" / "jobs.jsonl"), false)) {
        // Keyed by board, so a second record of the same board would replace the first. Four
        // entries therefore mean that boards 1, 2, 3 and 9 all have a record.
        records[record["board"].get<int>()] = record;
    }
    // An ASSERT, because operator[] on the map would quietly add an empty record for a missing
    // board.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1]["result"], records[3]["result"]);
    EXPECT_NE(records[2]["result"], records[1]["result"]);

    // A record that cannot be written at the job's end (every write fails on /dev/full, as on a
    // full disk) is said as the board's own, in text and in JSON.
    if (!fs::exists("/dev/full")) {
        // Skips only what follows; the checks above have already run.
        GTEST_SKIP() << "no /dev/full to stand for a full disk";
    }
    const std::string record = " --record /dev/full";
    const auto told = Cli("write --board 1,3 --system-data --u-boot " + small + record);
    // The boards were written properly, so a record that cannot be kept does not turn the run into
    // a failure.
    EXPECT_EQ(told.exitCode, 0);
    for (const std::string board : {"1", "3"}) {
        EXPECT_NE(told.err.find("veldmark-cli: board " + board + ": cannot write the job record"),
                  std::string::npos)
            << told.err;
    }
    const auto json = Cli("--json write --board 1,3 --system-data --u-boot " + small + record);
    std::set<int> boards;
    for (const auto& line : JsonLines(json.out)) {
        // Other errors may share the type, so the "record" key picks out the ones about the job
        // record. The set then asks for boards 1 and 3, no matter how many lines each has.
        if (line["type"] == "error" && line.contains("record")) {
            boards.insert(line["board"].get<int>());
        }
    }
    EXPECT_EQ(boards, (std::set<int>{1, 3})) << json.out;
}

TEST_F(SeveralBoards, JsonLinesCarryTheBoardAndEndInASummary) {
    test::WriteText(bench / "2" / "faults", "fmWriteDataBuffer 1\n");
    const auto run = Cli("--json write --board 1,2 --system-data --u-boot " + small);
    EXPECT_EQ(run.exitCode, 1);
    const auto lines = JsonLines(run.out);
    ASSERT_FALSE(lines.empty());
    // Stops before the last line, which is the summary and speaks for all boards.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].contains("board")) << lines[i].dump();
    }
    const auto error = std::find_if(lines.begin(), lines.end(),
                                    [](const auto& line) { return line["type"] == "error"; });
    // Must come before the iterator is used, since find_if gives end() when there is no error
    // line.
    ASSERT_NE(error, lines.end());
    EXPECT_EQ((*error)["board"], 2);
    EXPECT_EQ((*error)["id"], 3013);
    // The lines of two boards may be mixed, so progress is followed per board. A board not seen
    // yet starts at 0. Percentages of 10 for board 1, 5 for board 2 and 20 for board 1 pass; 20
    // and then 10 for the same board fails.
    std::map<int, int> lastPercent;
    for (const auto& line : lines) {
        // The number check comes before get<int>(), which would throw on a board that is not a
        // number.
        if (line["type"] == "progress" && line["board"].is_number()) {
            EXPECT_GE(line["percent"].get<int>(), lastPercent[line["board"].get<int>()]);
            lastPercent[line["board"].get<int>()] = line["percent"];
        }
    }
    // Only board 1 has to reach 100, as board 2 stops at its fault.
    EXPECT_EQ(lastPercent[1], 100);
    const nlohmann::json& summary = lines.back();
    EXPECT_EQ(summary["type"], "summary");
    EXPECT_EQ(summary["exit"], 1);
    ASSERT_EQ(summary["boards"].size(), 2u);
    // Listed in the order the boards were asked for, which the summary has to keep.
    const struct {
        int board, exit;
        const char* result;
        const char* status;
    } expected[] = {{1, 0, "ok", "完了..."},
                    // The message that ended the job, not the progress line it stopped on.
                    {2, 1, "failed", "BINﾌｧｲﾙ1 : FLASHﾗｲﾄに失敗しました。"}};
    for (std::size_t i = 0; i < 2; ++i) {
        const nlohmann::json& board = summary["boards"][i];
        EXPECT_EQ(board["board"], expected[i].board);
        EXPECT_EQ(board["exit"], expected[i].exit);
        EXPECT_EQ(board["result"], expected[i].result);
        EXPECT_EQ(board["status"], expected[i].status);
        for (const char* figure :
             {"seconds", "bytes_written", "sectors_erased", "sectors_skipped", "verified"}) {
            // Only the presence of the figures is checked, for the failed board as well, since a
            // figure such as the seconds changes from run to run.
            EXPECT_TRUE(board.contains(figure)) << figure;
        }
    }
}

// The checks that need no board run once, before any board is opened: the question too.
TEST_F(SeveralBoards, TheQuestionIsAskedOnceAndNoRefusesEveryBoard) {
    // Emptied so that the search below sees only the calls of this run.
    test::WriteText(bench / "calls.log", "");
    const auto run = Cli("--json write --board 1,2,3 --u-boot " + big);
    EXPECT_EQ(run.exitCode, 1);
    const auto lines = JsonLines(run.out);
    const auto questions = std::count_if(
        lines.begin(), lines.end(), [](const auto& line) { return line["type"] == "question"; });
    // Three boards share one image, so there is one question and not three.
    EXPECT_EQ(questions, 1);
    // No open call in the log means the refusal came before any board was touched.
    EXPECT_EQ(test::ReadText(bench / "calls.log").find("OpenIPDev"), std::string::npos);
    ASSERT_EQ(lines.back()["type"], "summary");
    // The boards were never opened, yet each has its entry with the failure in the summary.
    for (const auto& board : lines.back()["boards"]) {
        EXPECT_EQ(board["exit"], 1);
    }
}

// On a terminal: one line per board, redrawn in place, and a board's message above them.
TEST_F(SeveralBoards, ATerminalGetsOneProgressLinePerBoard) {
    // A trial run of script with a command that does nothing shows whether it is there and can
    // give a terminal.
    if (test::RunProgram("script -qec true /dev/null", dir.path()).exitCode != 0) {
        GTEST_SKIP() << "no script(1) to give the command a terminal (on Windows: no pty)";
    }
    test::WriteText(bench / "2" / "faults", "fmWriteDataBuffer 1\n");
    // script runs the command on a pseudo terminal, so the command sees a terminal and draws its
    // table. The option -e passes on the command's exit status, without which the 1 below would
    // not arrive. The environment stands inside the quotes so that it reaches the command itself.
    const auto run =
        test::RunProgram("script -qec \"" + Environment() + VELDMARK_CLI_PATH +
                             " write --board 1,2 --system-data --u-boot " + small + "\" /dev/null",
                         dir.path());
    EXPECT_EQ(run.exitCode, 1) << run.out;
    // The line is cleared before it is drawn again, so a longer earlier status leaves no rest
    // behind.
    EXPECT_NE(run.out.find("\033[K"
                           "board 1: [##############################] 100% 完了..."),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("board 2: BINﾌｧｲﾙ1 : FLASHﾗｲﾄに失敗しました。"), std::string::npos);
    // In the table the bar stands between the tag and the status, so this text could only come
    // from a plain status line.
    EXPECT_EQ(run.out.find("\nboard 1: 接続中..."), std::string::npos)
        << "no status as a line of its own";
}

}  // namespace
}  // namespace veldmark::test
