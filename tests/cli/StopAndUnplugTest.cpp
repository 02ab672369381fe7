// A job ended in its middle: by a stop request, or by the board's cable pulled.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CommandLineFixture.h"

namespace veldmark::test {
namespace {

// Ctrl-C or SIGTERM in the middle of a job: the sector erase in flight completes, no further one
// starts, and the job ends as a failure of its own with its record, its JSON result and the
// shell's status for the signal; a second request ends the program at once. A re-run with
// --skip-unchanged then finishes the job.
TEST_F(CommandLine, AStopRequestEndsTheJobAtItsNextSafePoint) {
    // Sector erases are paced: the request comes among the 16 erases.
    const std::string image = Image("two-mib.bin", 0x200000, 3);
    const auto before = SpiIdentity(1);
    const auto countInLog = [this](const std::string& call) {
        const std::string log = test::ReadText(bench / "calls.log");
        std::size_t count = 0;
        for (std::size_t at = log.find(call); at != std::string::npos;
             at = log.find(call, at + 1)) {
            ++count;
        }
        return count;
    };
    const auto records = [this] {
        return JsonLines(test::ReadText(dir / "state" / "veldmark" / "jobs.jsonl"), false);
    };
    const struct {
        platform::StopSignal signal;
        int requests;
        int exitCode;  // -1: ended by the signal itself
        std::string by;
    } cases[] = {
        {platform::StopSignal::Interrupt, 1, 130, "Ctrl-C"},
        {platform::StopSignal::Terminate, 1, 143, "SIGTERM"},
        {platform::StopSignal::Interrupt, 2, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.by + " x" + std::to_string(c.requests));
        // Two requests come while one erase goes on: a signal sent while the last is still
        // pending would be merged with it.
        PaceSectorErases(c.requests > 1 ? "2000000" : "100000");
        test::WriteText(bench / "calls.log", "");
        const std::size_t recordsBefore =
            fs::exists(dir / "state" / "veldmark" / "jobs.jsonl") ? records().size() : 0;
        test::StartedProgram program(
            Environment() + VELDMARK_CLI_PATH + " --json write --board 1 --uimage " + image,
            dir.path());
        ASSERT_TRUE(program.process().started()) << program.process().startError();
        WaitForOutput(program, "ｾｸﾀ消去");  // the first erase has begun
        bool sent = true;
        for (int i = 0; i < c.requests; ++i) {
            if (i > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            sent = sent && program.process().RequestStop(c.signal);
        }
        if (!sent) {
            program.Finish();
            GTEST_SKIP() << "this system cannot send the request to a program here";
        }
        const auto run = program.Finish();
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        const std::size_t erases = countInLog("fmSectorErase");
        EXPECT_GE(erases, 1u);
        EXPECT_LT(erases, 16u) << "stopped before the image's last erase";
        EXPECT_EQ(countInLog("fmWriteDataBuffer"), 0u) << "nothing programmed after the stop";
        EXPECT_EQ(SpiIdentity(1), before);
        if (c.requests > 1) {
            EXPECT_EQ(run.out.find("\"result\""), std::string::npos) << "ended at once";
            continue;
        }
        EXPECT_NE(run.err.find("中断しました。"), std::string::npos) << run.err;
        EXPECT_NE(
            run.err.find("interrupted by " + c.by + " at \"BINﾌｧｲﾙ2 : FLASHｾｸﾀ消去 ... 0x002"),
            std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("--skip-unchanged finishes the job"), std::string::npos);
        const auto stream = JsonLines(run.out);
        ASSERT_FALSE(stream.empty());
        EXPECT_EQ(stream.back()["type"], "result");
        EXPECT_EQ(stream.back()["result"], "interrupted");
        EXPECT_EQ(stream.back()["status"], "中断しました。");
        EXPECT_EQ(stream.back()["exit"], c.exitCode);
        const auto lines = records();
        ASSERT_EQ(lines.size(), recordsBefore + 1);
        EXPECT_EQ(lines.back()["result"], "interrupted");
        EXPECT_EQ(lines.back()["errors"][0]["id"], 3036);
    }
    // The board was closed: the same board takes the job again, and the sectors the stopped job
    // erased are not erased twice.
    const auto rerun = Cli("--json write --board 1 --skip-unchanged --uimage " + image);
    EXPECT_EQ(rerun.exitCode, 3) << rerun.err;  // this board has no identity at its Linux place
    const auto result = JsonLines(rerun.out).back();
    EXPECT_EQ(result["result"], "warnings");
    EXPECT_GT(result["sectors_skipped"].get<int>(), 0);
    const auto nor = test::ReadBytes(bench / "1" / "nor.bin");
    EXPECT_TRUE(
        std::equal(nor.begin() + 0x200000, nor.begin() + 0x400000, test::ReadBytes(image).begin()));
}

// A board whose cable is pulled in the middle of a job (its folder goes): the job fails at that
// call and says so, the identity record stays, and plugged back in the board takes the job.
TEST_F(CommandLine, ABoardUnpluggedMidJobFailsTheJob) {
    PaceSectorErases("100000");
    test::WriteText(bench / "calls.log", "");
    const std::string image = Image("two-mib.bin", 0x200000, 3);
    const auto before = SpiIdentity(1);
    test::StartedProgram program(
        Environment() + VELDMARK_CLI_PATH + " --json write --board 1 --uimage " + image,
        dir.path());
    ASSERT_TRUE(program.process().started()) << program.process().startError();
    WaitForOutput(program, "ｾｸﾀ消去");
    std::error_code error;
    fs::rename(bench / "1", bench / "unplugged", error);
    if (error) {
        program.Finish();
        GTEST_SKIP() << "this system keeps a folder with open files: " << error.message();
    }
    const auto run = program.Finish();
    fs::rename(bench / "unplugged", bench / "1");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("BINﾌｧｲﾙ2 : FLASHｾｸﾀ消去に失敗しました。"), std::string::npos)
        << run.err;
    const auto result = JsonLines(run.out).back();
    EXPECT_EQ(result["result"], "failed");
    const std::string log = test::ReadText(bench / "calls.log");
    EXPECT_NE(log.find("fmSectorErase h=1 addr=0x002"), std::string::npos);
    EXPECT_NE(log.find("-> -1 (unplugged)\nCloseIPDev h=1 -> -1"), std::string::npos)
        << "the failing erase, then the close";
    EXPECT_EQ(SpiIdentity(1), before);

    const auto rerun = Cli("write --board 1 --uimage " + image);
    EXPECT_EQ(rerun.exitCode, 3) << rerun.err;  // this board has no identity at its Linux place
    const auto nor = test::ReadBytes(bench / "1" / "nor.bin");
    EXPECT_TRUE(
        std::equal(nor.begin() + 0x200000, nor.begin() + 0x400000, test::ReadBytes(image).begin()));
}

}  // namespace
}  // namespace veldmark::test
