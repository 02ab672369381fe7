// One job on several boards of the simulated bench at once: each board's job in a worker process
// of its own (veldmark-cli's), a failing board leaving the others complete, and the checks run
// once before any board is opened; and the same on threads of one process breaking the board
// library's rule of one thread at a time. Run under ThreadSanitizer in CI.
#include "session/BoardJobs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "device/DeviceLibraryLoader.h"
#include "flash/Sha256.h"
#include "tests/support/FakeDisplay.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SdkRegistry.h"
#include "tests/support/TempDir.h"

namespace veldmark {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ReadText;
using test::WriteText;

class BoardJobsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(test::RunProgram(std::string(TQ5BENCH_PATH) + " create --bench " +
                                       bench.string() + " --boards 3",
                                   dir.path())
                      .exitCode,
                  0);
        ASSERT_EQ(test::RunProgram(std::string(TQ5BENCH_PATH) + " sdk --sdk " + sdk.string() +
                                       " --registry " + (dir / "registry.reg").string(),
                                   dir.path())
                      .exitCode,
                  0);
        WriteText(bench / "calls.log", "");
        device::DeviceLibraryLoadError error;
        library = device::LoadDeviceLibrary(error, TQ5LINK_SIM_PATH);
        ASSERT_NE(library, nullptr) << error.detail;
        image.resize(0x50000);
        for (std::size_t i = 0; i < image.size(); ++i) {
            image[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
        }
        test::WriteBytes(dir / "u-boot.bin", image);
        for (int slot = 0; slot < kSlotCount; ++slot) {
            request.addressTexts[slot] = kImageSlots[slot].defaultAddress;
        }
        request.options.slotEnabled[0] = true;
        request.fileTexts[0] = (dir / "u-boot.bin").string();
    }

    std::vector<BoardJobResult> Run(std::span<const std::int32_t> boards, bool inWorkers = true) {
        BoardJobs jobs(
            *library, checks, [this](std::int32_t board) -> JobDisplay& { return displays[board]; },
            sdk.string(), JobRecordSettings{"test", "0", recordFile.string(), {}},
            Workers(inWorkers));
        return jobs.Run(request, boards);
    }

    static BoardWorkers Workers(bool inWorkers = true) {
        BoardWorkers workers;
        workers.inWorkers = inWorkers;
        workers.program = VELDMARK_CLI_PATH;
        return workers;
    }

    // What a board's job showed, a message a line, for a failure's report.
    static std::string Errors(const BoardJobResult& result) {
        std::string text;
        for (const ShownMessage& message : result.errors) {
            text += MessageWithReason(message) + "\n";
        }
        return text;
    }

    std::vector<std::uint8_t> NorOf(int board, std::size_t from, std::size_t size) {
        const auto nor = ReadBytes(bench / std::to_string(board) / "nor.bin");
        return {nor.begin() + static_cast<long>(from),
                nor.begin() + static_cast<long>(from + size)};
    }

    test::TempDir dir;
    fs::path bench = dir / "bench";
    fs::path recordFile = dir / "jobs.jsonl";
    fs::path sdk = dir / "sdk";
    test::ScopedEnv benchVariable{"TQ5LINK_BENCH", bench.string()};
    test::SdkRegistry noRegistry{"/nonexistent"};
    std::unique_ptr<device::DeviceLibrary> library;
    test::FakeDisplay checks;
    std::map<std::int32_t, test::FakeDisplay> displays;
    std::vector<std::uint8_t> image;
    ExecuteRequest request;
};

TEST_F(BoardJobsTest, EveryBoardGetsTheImageAndItsOwnJobWhileOneFailingBoardStopsAlone) {
    // Board 2's second program call fails; boards 1 and 3 go on to the end.
    WriteText(bench / "2" / "faults", "fmWriteDataBuffer 2\n");
    const std::int32_t boards[] = {1, 2, 3};
    const auto results = Run(boards);
    ASSERT_EQ(results.size(), 3u);
    for (const int board : {1, 3}) {
        const BoardJobResult& result = results[static_cast<std::size_t>(board - 1)];
        EXPECT_EQ(result.board, board);
        EXPECT_TRUE(result.outcome.completed) << "board " << board;
        EXPECT_TRUE(result.errors.empty()) << "board " << board;
        EXPECT_EQ(result.status.rfind("完了...", 0), 0u) << result.status;
        EXPECT_EQ(NorOf(board, 0, image.size()), image) << "board " << board;
        EXPECT_EQ(displays[board].calls.back(), "unlock");
    }
    const BoardJobResult& failed = results[1];
    EXPECT_TRUE(failed.outcome.started);
    EXPECT_FALSE(failed.outcome.completed);
    ASSERT_EQ(failed.errors.size(), 1u);
    EXPECT_EQ(failed.errors[0].text, "BINﾌｧｲﾙ1 : FLASHﾗｲﾄに失敗しました。");
    EXPECT_EQ(displays[2].errors, std::vector<std::string>{failed.errors[0].text})
        << "a board's messages go to its own display only";
    EXPECT_TRUE(displays[1].errors.empty());
    EXPECT_EQ(NorOf(2, 0, 0x10000),
              std::vector<std::uint8_t>(image.begin(), image.begin() + 0x10000));
    EXPECT_EQ(NorOf(2, 0x10000, 0x10000), std::vector<std::uint8_t>(0x10000, 0xFF));

    // Each board opened once and closed once.
    const std::string log = ReadText(bench / "calls.log");
    for (const int board : {1, 2, 3}) {
        EXPECT_NE(log.find("OpenIPDev board=" + std::to_string(board) + " "), std::string::npos);
    }
    std::size_t closes = 0;
    for (std::size_t at = log.find("CloseIPDev"); at != std::string::npos;
         at = log.find("CloseIPDev", at + 1)) {
        ++closes;
    }
    EXPECT_EQ(closes, 3u);

    // One record line per board, each with its own board number and result.
    std::istringstream lines(ReadText(recordFile));
    std::map<int, nlohmann::json> records;
    for (std::string line; std::getline(lines, line);) {
        const auto record = nlohmann::json::parse(line);
        records[record["board"].get<int>()] = record;
    }
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1]["result"], records[3]["result"]);
    EXPECT_NE(records[2]["result"], records[1]["result"]);
}

// The boards share one copy of the image, read before any board's job begins: a file changed or
// shortened once the boards' jobs are under way changes nothing on any board.
TEST_F(BoardJobsTest, EveryBoardWritesTheImageAsReadBeforeTheBoardsBegan) {
    const fs::path file = dir / "u-boot.bin";
    // Long enough to be read and hashed in several pieces, the last one short.
    image.resize(0x250003);
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    test::WriteBytes(file, image);
    bool changed = false;
    BoardJobs jobs(
        *library, checks,
        [&](std::int32_t board) -> JobDisplay& {
            if (!changed) {  // asked for the first board's display, once the checks are done
                test::WriteBytes(file, {1, 2, 3});
                changed = true;
            }
            return displays[board];
        },
        sdk.string(), JobRecordSettings{"test", "0", recordFile.string(), {}}, Workers());
    const std::int32_t boards[] = {1, 2, 3};
    const auto results = jobs.Run(request, boards);
    ASSERT_TRUE(changed);
    std::istringstream lines(ReadText(recordFile));
    std::set<std::string> digests;
    for (std::string line; std::getline(lines, line);) {
        const auto record = nlohmann::json::parse(line);
        for (const auto& read : record["files"]) {
            if (read["role"] == "image") {
                digests.insert(read["sha256"].get<std::string>());
            }
        }
    }
    ASSERT_EQ(digests.size(), 1u) << "one image, hashed once";
    EXPECT_EQ(*digests.begin(), Sha256Hex(image.data(), image.size()));
    for (const BoardJobResult& result : results) {
        EXPECT_TRUE(result.outcome.completed) << "board " << result.board;
        EXPECT_EQ(NorOf(result.board, 0, image.size()), image) << "board " << result.board;
        ASSERT_FALSE(digests.empty());
        const JobFile& read = result.outcome.files.back();  // the image, after the boot files
        EXPECT_EQ(read.role, "image");
        EXPECT_EQ(read.size, image.size());
        EXPECT_EQ(read.sha256, *digests.begin());
    }
}

// A kept worker runs a board's tasks one after another in one process (one library start-up,
// the job's shared image opened by each job), and a worker that died is not used again: the
// board's next task gets a new one.
TEST_F(BoardJobsTest, AKeptWorkerRunsTheBoardsTasksInOneProcessAndOneThatDiedIsReplaced) {
    BoardWorkers workers = Workers();
    workers.keptPerBoard = true;
    BoardJobs jobs(
        *library, checks, [this](std::int32_t board) -> JobDisplay& { return displays[board]; },
        sdk.string(), JobRecordSettings{"test", "0", recordFile.string(), {}}, workers);
    const std::int32_t board[] = {1};
    const std::optional<FlashJob> prepared = jobs.Prepare(request, board);
    ASSERT_TRUE(prepared.has_value());
    workers.shared = SharedHandlesOf(*prepared);
    ASSERT_FALSE(workers.shared.empty());
    BoardJobs kept(
        *library, checks, [this](std::int32_t board) -> JobDisplay& { return displays[board]; },
        sdk.string(), JobRecordSettings{"test", "0", recordFile.string(), {}}, workers);
    const auto enumerations = [this] {
        return test::Occurrences(ReadText(bench / "calls.log"), "EnumAttachIPDev");
    };
    const std::size_t before = enumerations();
    const auto identity = kept.ReadIdentity(1);
    ASSERT_TRUE(identity) << identity.reason();
    for (int job = 0; job < 2; ++job) {
        const auto results = kept.RunPrepared(*prepared, board);
        EXPECT_TRUE(results[0].outcome.completed) << "job " << job;
        EXPECT_TRUE(results[0].errors.empty()) << "job " << job;
    }
    EXPECT_EQ(NorOf(1, 0, image.size()), image);
    EXPECT_EQ(enumerations() - before, 1u) << "three tasks, one process";

    // The next job's worker dies at its first program call (the call counts of the process so
    // far: one job's), fails the board alone, and the task after it runs in a new process.
    const std::size_t programCalls =
        test::Occurrences(ReadText(bench / "calls.log"), "fmWriteDataBuffer");
    WriteText(bench / "1" / "faults",
              "crash fmWriteDataBuffer " + std::to_string(programCalls + 1) + "\n");
    const auto crashed = kept.RunPrepared(*prepared, board);
    EXPECT_FALSE(crashed[0].outcome.completed);
    ASSERT_FALSE(crashed[0].errors.empty());
    EXPECT_NE(crashed[0].errors.back().reason.find("the board's process ended"), std::string::npos)
        << crashed[0].errors.back().reason;
    WriteText(bench / "1" / "faults", "");
    EXPECT_TRUE(kept.ReadIdentity(1));
    EXPECT_EQ(enumerations() - before, 2u) << "a new process after the one that died";
}

// A worker started ahead (a station's, for an empty head) serves one board's visit, its identity
// and its job, and ends with it: the next board's worker is started ahead again, and enumerates
// the boards after that board came. While a visit holds it, another run starts its own; one that
// died is never lent out, and is started again.
TEST_F(BoardJobsTest, AWorkerStartedAheadServesOneBoardsVisitAndOneThatDiedIsStartedAgain) {
    BoardWorkers workers = Workers();
    workers.keptPerBoard = true;
    const std::int32_t board[] = {1};
    std::optional<FlashJob> prepared;
    {
        BoardJobs checksOnly(
            *library, checks, [this](std::int32_t b) -> JobDisplay& { return displays[b]; },
            sdk.string(), std::nullopt, workers);
        prepared = checksOnly.Prepare(request, board);
    }
    ASSERT_TRUE(prepared.has_value());
    workers.shared = SharedHandlesOf(*prepared);
    workers.ready = std::make_shared<ReadyWorkers>(workers.program, workers.shared);
    const auto run = [&] {
        return std::make_unique<BoardJobs>(
            *library, checks, [this](std::int32_t b) -> JobDisplay& { return displays[b]; },
            sdk.string(), JobRecordSettings{"test", "0", recordFile.string(), {}}, workers);
    };
    const auto processes = [this] {
        return test::Occurrences(ReadText(bench / "calls.log"), "EnumAttachIPDev");
    };
    const std::size_t before = processes();
    for (int visit = 0; visit < 2; ++visit) {
        ASSERT_TRUE(workers.ready->Start(1));
        ASSERT_TRUE(workers.ready->Start(1));  // running already: nothing more started
        {
            const auto jobs = run();
            ASSERT_TRUE(jobs->ReadIdentity(1)) << "visit " << visit;
            const auto results = jobs->RunPrepared(*prepared, board);
            EXPECT_TRUE(results[0].outcome.completed) << "visit " << visit;
        }
        EXPECT_EQ(processes() - before, visit + 1u) << "one process for the visit's two tasks";
        EXPECT_EQ(workers.ready->Take(1).worker(), nullptr) << "ended with its visit";
    }

    ASSERT_TRUE(workers.ready->Start(1));
    {
        const ReadyWorkers::Lease held = workers.ready->Take(1);
        ASSERT_NE(held.worker(), nullptr);
        EXPECT_EQ(workers.ready->Take(1).worker(), nullptr) << "held: lent to no one else";
        const auto jobs = run();
        EXPECT_TRUE(jobs->ReadIdentity(1));
        EXPECT_EQ(processes() - before, 3u) << "a run that finds it held starts its own";
    }

    // The worker dies in a job (a crash at its first program call): the board fails alone, and
    // the next start replaces it.
    ASSERT_TRUE(workers.ready->Start(1));
    WriteText(bench / "1" / "faults", "crash fmWriteDataBuffer 1\n");  // the process's first
    {
        const auto jobs = run();
        EXPECT_FALSE(jobs->RunPrepared(*prepared, board)[0].outcome.completed);
    }
    WriteText(bench / "1" / "faults", "");
    EXPECT_EQ(workers.ready->Take(1).worker(), nullptr) << "a dead worker is not lent out";
    ASSERT_TRUE(workers.ready->Start(1));
    const auto jobs = run();
    displays[1].errors.clear();
    // What the board said, and what the bench logged, should the new worker not serve it.
    const auto told = [this] {
        std::string said;
        for (const std::string& error : displays[1].errors) {
            said += "error: " + error + "\n";
        }
        return said + "status: " + displays[1].status + "\ncalls:\n" +
               ReadText(bench / "calls.log");
    };
    EXPECT_TRUE(jobs->ReadIdentity(1)) << told();
    EXPECT_EQ(processes() - before, 5u) << "started again, and used\n" << told();
}

// A worker started ahead that is let go before it was given a task ends at once; one stuck in
// its own start (which never reads its input) is ended, so that no station waits for it for ever.
TEST(WorkerProcess, OneNeverGivenATaskThatDoesNotEndIsEndedWhenLetGo) {
    WorkerProcess stuck(BOARD_HOLDER_PATH, true);
    ASSERT_TRUE(stuck.Ready({})) << "started";
    const auto start = std::chrono::steady_clock::now();
    const std::string how = stuck.Finish();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_FALSE(stuck.Running());
    EXPECT_FALSE(how.empty());
    EXPECT_NE(how, "exit 0") << "ended, not by itself";
}

// The boards' jobs on threads of this one process call the library from several threads at once:
// the simulated library refuses what its rule refuses, and says so.
TEST_F(BoardJobsTest, BoardsOnThreadsOfOneProcessBreakTheLibrarysRule) {
    WriteText(bench / "config", "delays = datasheet\nnor_sector_erase_us = 50000\n");
    const std::int32_t boards[] = {1, 2, 3};
    // In workers, one process each: the rule kept, every board written.
    for (const BoardJobResult& result : Run(boards)) {
        EXPECT_TRUE(result.outcome.completed)
            << "board " << result.board << ": " << result.status << "\n"
            << Errors(result);
    }
    EXPECT_EQ(ReadText(bench / "calls.log").find("two threads"), std::string::npos);

    // The same on threads of this process: calls refused, and a refused call fails its board's
    // job. (A board whose close was refused stays open in this process, so this part comes last.)
    WriteText(bench / "calls.log", "");
    const auto results = Run(boards, false);
    EXPECT_NE(ReadText(bench / "calls.log").find("(two threads at once)"), std::string::npos);
    EXPECT_TRUE(std::any_of(results.begin(), results.end(), [](const BoardJobResult& result) {
        return !result.errors.empty();
    })) << "a refused call fails its board's job";
}

TEST_F(BoardJobsTest, ChecksRunOnceBeforeAnyBoardIsOpened) {
    // An image that reaches the next slot's area: the question is asked once, and No ends it.
    request.addressTexts[1] = "00040000";
    checks.answers = {false};
    const std::int32_t boards[] = {1, 2, 3};
    const auto results = Run(boards);
    EXPECT_EQ(checks.questions.size(), 1u);
    EXPECT_EQ(ReadText(bench / "calls.log"), "") << "no board was opened";
    for (const BoardJobResult& result : results) {
        EXPECT_FALSE(result.outcome.started);
    }
    EXPECT_TRUE(displays.empty()) << "no board's job began";

    // A file that cannot be read: its message once, on the checks' display, and in each
    // board's result and record.
    request.addressTexts[1] = kImageSlots[1].defaultAddress;
    request.fileTexts[0] = (dir / "missing.bin").string();
    const auto refused = Run(boards);
    ASSERT_EQ(checks.errors.size(), 1u);
    for (const BoardJobResult& result : refused) {
        ASSERT_EQ(result.errors.size(), 1u);
        EXPECT_EQ(result.errors[0].text, checks.errors[0]);
    }
    std::istringstream lines(ReadText(recordFile));
    std::vector<int> recorded;
    for (std::string line; std::getline(lines, line);) {
        recorded.push_back(nlohmann::json::parse(line)["board"].get<int>());
    }
    EXPECT_EQ(recorded, (std::vector<int>{1, 2, 3, 1, 2, 3}));
}

}  // namespace
}  // namespace veldmark
