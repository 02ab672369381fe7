#include "station/JoinedCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace veldmark::station {
namespace {

// Callers that ask while a check runs share its answer; a caller that asks after it ended gets a
// check of its own, never an answer from before it asked.
TEST(JoinedCheck, CallersAskingWhileItRunsShareItsAnswerAndALaterCallerRunsItAgain) {
    std::atomic<int> runs = 0;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    JoinedCheck check([&]() -> Result<void> {
        const int run = ++runs;
        released.wait();
        return Failure{"run " + std::to_string(run)};
    });

    std::vector<std::future<std::string>> answers;
    for (int caller = 0; caller < 4; ++caller) {
        answers.push_back(std::async(std::launch::async, [&] { return check().reason(); }));
    }
    // Every caller has long reached the check by now: the first runs it, held until released.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    release.set_value();
    for (auto& answer : answers) {
        EXPECT_EQ(answer.get(), "run 1");
    }
    EXPECT_EQ(runs.load(), 1);

    EXPECT_EQ(check().reason(), "run 2");
    EXPECT_EQ(runs.load(), 2);
}

}  // namespace
}  // namespace veldmark::station
