// What a station checks as it starts, and what it makes of the boards in its heads: the recipe's
// images as they were approved; a board that passed an earlier version of the recipe left alone.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "flash/Sha256.h"
#include "tests/cli/StationEvents.h"
#include "tests/cli/StationFixture.h"

namespace veldmark::test {
namespace {

using StationStart = Station;

// An image changed under its recipe: the station does not start, and says which file and both
// digests (what it read of the file, not what a freed job left).
TEST_P(StationStart, AnImageChangedUnderItsRecipeIsNamedWithBothDigests) {
    std::string approved;
    for (const auto& line : JsonLines(On("recipe show krv-main").out)) {
        if (line["type"] == "recipe") {
            approved = line["files"][0]["sha256"];
        }
    }
    ASSERT_FALSE(approved.empty());
    Image("line/images/uImage", 0x30000, 6);
    const auto now = Sha256OfFile(image);
    ASSERT_TRUE(now);
    const auto run = RunProgram(Environment() + VELDMARK_CLI_PATH + " --store " + stores.url() +
                                    " station --recipe krv-main --heads 1 --http off",
                                dir.path());
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // (Its path as the program spells it: a Windows one under Wine.)
    EXPECT_NE(run.err.find("image file changed since the recipe was added: "), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("uImage (SHA-256 " + approved + " in the recipe, " + *now + " now)"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(approved), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(*now), std::string::npos) << run.err;
}

// A board that passed krv-main@1 is in its head when the station starts again on krv-main@2, or
// on a recipe file of that name: it is done, said so, and no job runs on it (nor its label).
TEST_P(StationStart, ABoardThatPassedAnEarlierVersionIsLeftAlone) {
    const std::string command = Environment() + VELDMARK_CLI_PATH + " --json --store " +
                                stores.url() + " station --heads 1 --probe-every 0.1 --http off ";
    const auto session = [&](const std::string& recipe, const std::string& folder,
                             const std::string& state) {
        fs::create_directories(dir / folder);
        StartedProgram station(command + recipe, dir / folder);
        EXPECT_TRUE(station.process().started()) << station.process().startError();
        const auto head = WaitForState(station, 1, state);
        station.process().Kill();
        station.Finish();
        return head;
    };
    ASSERT_EQ(Bench("attach 1 --new --blank"), 0);
    EXPECT_EQ(session("--recipe krv-main", "first", "passed").value("serial", ""), "VR000001");
    // Version 2: verified no more.
    WriteText(dir / "line" / "krv-main.toml",
              "name = \"krv-main\"\nuimage = \"images/uImage\"\nsystem-data = true\n"
              "verify = false\nprovision = \"line\"\n");
    ASSERT_TRUE(Ran(On("recipe add " + (dir / "line" / "krv-main.toml").string())));
    EXPECT_EQ(session("--recipe krv-main", "second", "done").value("status", ""),
              "passed krv-main@1");
    EXPECT_EQ(session("--recipe-file " + (dir / "line" / "krv-main.toml").string(), "third", "done")
                  .value("status", ""),
              "passed krv-main@1");
    std::map<std::string, int> jobs;
    for (const auto& row : JsonLines(On("history --limit 0 --board 1").out)) {
        if (row["type"] == "job") {
            ++jobs[row["job"].get<std::string>()];
        }
    }
    EXPECT_EQ(jobs, (std::map<std::string, int>{{"image", 1}, {"provision", 1}}));
}

// A station of the same name up (from this PC or another), or one up on this PC with a head of
// its heads: the second says so and does not start. Heads of their own start beside it.
TEST_P(StationStart, ASecondStationOfTheSameNameOrWithItsHeadsDoesNotStart) {
    const std::string station = Environment() + VELDMARK_CLI_PATH + " --json --store " +
                                stores.url() + " --station line-a station --recipe krv-main " +
                                "--http off --heads ";
    fs::create_directories(dir / "first");
    StartedProgram first(station + "1-2", dir / "first");
    ASSERT_TRUE(first.process().started()) << first.process().startError();
    WaitForOutput(first, "\"type\":\"station\"");
    const struct {
        std::string options;
        std::string said;
    } refused[] = {
        {"5", "station line-a is already up on this PC (process " +
                  std::to_string(first.process().id())},
        {"2-3 --station line-b", "head 2 is station line-a's, up on this PC"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.options);
        const auto run = RunProgram(
            Environment() + VELDMARK_CLI_PATH + " --store " + stores.url() +
                (c.options.find("--station") == std::string::npos ? " --station line-a" : "") +
                " station --recipe krv-main --http off --heads " + c.options,
            dir.path());
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    fs::create_directories(dir / "beside");
    StartedProgram beside(Environment() + VELDMARK_CLI_PATH + " --json --store " + stores.url() +
                              " --station line-b station --recipe krv-main --http off --heads 3",
                          dir / "beside");
    WaitForOutput(beside, "\"type\":\"station\"");
    for (StartedProgram* program : {&beside, &first}) {
        program->process().Kill();
        program->Finish();
    }
    // Killed, it is up no more on this PC: started again at once.
    fs::create_directories(dir / "again");
    StartedProgram again(station + "1-2", dir / "again");
    WaitForOutput(again, "\"type\":\"station\"");
    again.process().Kill();
    again.Finish();
}

INSTANTIATE_TEST_SUITE_P(BothEngines, StationStart,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return EngineName(info.param); });

}  // namespace
}  // namespace veldmark::test
