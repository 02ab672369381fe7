// The job record the command keeps: by default under $XDG_STATE_HOME, or the file --record
// names.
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

// Every job leaves one line in the job record, by default under $XDG_STATE_HOME.
TEST_F(CommandLine, EachJobAppendsItsRecord) {
    ASSERT_EQ(Cli("write --board 1 --system-data --verify --u-boot " + small).exitCode, 0);
    ASSERT_EQ(Cli("write --board 1 --uimage " + (dir / "missing.bin").string()).exitCode, 1);
    const auto lines = JsonLines(test::ReadText(dir / "state" / "veldmark" / "jobs.jsonl"), false);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["program"], "veldmark-cli");
    EXPECT_EQ(lines[0]["result"], "ok");
    EXPECT_EQ(lines[0]["options"]["verify"], true);
    EXPECT_EQ(lines[0]["files"].back()["path"], small);
    EXPECT_EQ(lines[1]["result"], "refused");
    EXPECT_EQ(lines[1]["errors"][0]["id"], 3001);

    const auto elsewhere = dir / "line.jsonl";
    auto run =
        Cli("write --board 1 --system-data --record " + elsewhere.string() + " --u-boot " + small);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(JsonLines(test::ReadText(elsewhere), false).size(), 1u);
}

// A record the operator names that cannot take the job's line refuses the job before any board
// is opened (its folder is never made); one that fails only as the line is written (a full disk)
// is said, and the job's result stays.
TEST_F(CommandLine, ARecordThatCannotBeWrittenIsRefusedBeforeAnyBoardIsOpened) {
    const fs::path nowhere = dir / "no-such-folder" / "jobs.jsonl";
    struct Case {
        std::string boards;
        std::string record;
        int exitCode;
        std::string reason;
        bool boardWritten;
    };
    std::vector<Case> cases = {
        {"1", dir.path().string(), 1, "", false},
        {"1,2", dir.path().string(), 1, "", false},
        {"1", nowhere.string(), 1,
         "its folder " + nowhere.parent_path().string() + " does not exist", false},
    };
    if (fs::exists("/dev/full")) {  // every write fails there, as on a full disk
        cases.push_back({"1", "/dev/full", 0, "No space left on device", true});
    }
    for (const auto& c : cases) {
        for (const bool json : {false, true}) {
            SCOPED_TRACE(c.record + " on board " + c.boards + (json ? ", --json" : ""));
            test::WriteText(bench / "calls.log", "");
            const auto run = Cli(std::string(json ? "--json " : "") + "write --board " + c.boards +
                                 " --system-data --record " + c.record + " --u-boot " + small);
            EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
            const std::string told = "cannot write the job record " + c.record + ": " + c.reason;
            if (json) {
                const auto stream = JsonLines(run.out);
                const auto error = std::find_if(stream.begin(), stream.end(), [](const auto& line) {
                    return line["type"] == "error" && line.contains("record");
                });
                ASSERT_NE(error, stream.end()) << run.out;
                EXPECT_EQ((*error)["record"], c.record);
                EXPECT_NE((*error)["text"].get<std::string>().find(c.reason), std::string::npos);
            } else {
                EXPECT_NE(run.err.find(told), std::string::npos) << run.err;
            }
            const bool opened =
                test::ReadText(bench / "calls.log").find("OpenIPDev") != std::string::npos;
            EXPECT_EQ(opened, c.boardWritten);
        }
    }
    EXPECT_FALSE(fs::exists(nowhere.parent_path()));
}

TEST_F(CommandLine, ARelativeRecordAndImageAreKeptAsAbsolutePaths) {
    test::ProgramRun run;
    test::WriteBytes(dir / "relative.bin", test::ReadBytes(small));
    {
        const test::InDirectory here(dir.path());  // the command starts there
        run = Cli("write --board 1 --system-data --record relative.jsonl --u-boot relative.bin");
    }
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto relative = JsonLines(test::ReadText(dir / "relative.jsonl"), false);
    ASSERT_EQ(relative.size(), 1u);
    EXPECT_EQ(fs::path(relative[0]["files"].back()["path"].get<std::string>()),
              (dir / "relative.bin").lexically_normal());
}

}  // namespace
}  // namespace veldmark::test
