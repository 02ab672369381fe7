/*
 * Checks that each StepProgress call adds one to the job's count and makes one display call with
 * the new percentage.
 */
#include "job/Progress.h"

#include <gtest/gtest.h>

#include "tests/support/FakeDisplay.h"

namespace veldmark {
namespace {

TEST(StepProgress, MovesTheBarToTheTruncatedShareOfStepsDone) {
    // 1 of 34 is 2.94 and gives 2; 3 of 2 gives 150, so the position is not capped at 100.
    const struct {
        std::int32_t total;
        int steps;
        int position;
    } cases[] = {{34, 17, 50}, {34, 1, 2}, {3, 2, 66}, {36, 36, 100}, {2, 3, 150}};
    for (const auto& c : cases) {
        FlashJob job;
        job.progressTotal = c.total;
        test::FakeDisplay display;
        for (int i = 0; i < c.steps; ++i) {
            StepProgress(job, display);
        }
        EXPECT_EQ(job.progressCount, c.steps);
        EXPECT_EQ(display.progress, c.position) << c.steps << " of " << c.total;
        EXPECT_EQ(display.calls.size(), static_cast<std::size_t>(c.steps));
    }
}

}  // namespace
}  // namespace veldmark
