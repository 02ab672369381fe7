// What a station checks as it starts, before it takes any board: the recipe's images as they were
// approved.
#include <gtest/gtest.h>

#include <string>

#include "flash/Sha256.h"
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
    EXPECT_NE(run.err.find("image file changed since the recipe was added: " + image),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(approved), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(*now), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(BothEngines, StationStart,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& info) { return EngineName(info.param); });

}  // namespace
}  // namespace veldmark::test
