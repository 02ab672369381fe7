// The attached boards as a station sees them: asked of a probe process each time, so that boards
// put into their heads and taken out are seen as they come and go.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "session/BoardProbe.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace veldmark::test {
namespace {

using namespace std::chrono_literals;

TEST(BoardProbe, EachProbeSeesTheBoardsAttachedAtItsStart) {
    TempDir dir;
    const std::string bench = (dir / "bench").string();
    const ScopedEnv benchVariable{"TQ5LINK_BENCH", bench};
    const auto tool = [&](const std::string& arguments) {
        return RunProgram(std::string(TQ5BENCH_PATH) + " " + arguments + " --bench " + bench,
                          dir.path())
            .exitCode;
    };
    ASSERT_EQ(tool("create --boards 3"), 0);
    auto boards = ProbeBoards(20s, VELDMARK_CLI_PATH);
    ASSERT_TRUE(boards) << boards.reason();
    EXPECT_EQ(*boards, (std::vector<std::int32_t>{1, 2, 3}));

    ASSERT_EQ(tool("detach 2"), 0);
    boards = ProbeBoards(20s, VELDMARK_CLI_PATH);
    ASSERT_TRUE(boards) << boards.reason();
    EXPECT_EQ(*boards, (std::vector<std::int32_t>{1, 3}));

    ASSERT_EQ(tool("attach 2"), 0);
    ASSERT_EQ(tool("attach 4 --new --blank"), 0);
    boards = ProbeBoards(20s, VELDMARK_CLI_PATH);
    ASSERT_TRUE(boards) << boards.reason();
    EXPECT_EQ(*boards, (std::vector<std::int32_t>{1, 2, 3, 4}));

    // A program that ends without a list is no probe: said, with how it ended.
    const auto none = ProbeBoards(20s, TQ5BENCH_PATH);
    ASSERT_FALSE(none);
    EXPECT_NE(none.reason().find("without a list of boards"), std::string::npos) << none.reason();
}

}  // namespace
}  // namespace veldmark::test
