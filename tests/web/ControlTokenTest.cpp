// The control token: what is too weak to start with, and an address's wrong tries slowed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "web/ControlToken.h"

namespace veldmark::web {
namespace {

TEST(ControlToken, AShortOrManyLinedTokenIsRefusedWithHowToMakeOne) {
    const struct {
        std::string token;
        const char* said;  // empty: taken
    } cases[] = {
        {"x", "is 1 bytes: at least 16"},
        {"fifteen-bytes!!", "is 15 bytes"},
        {"sixteen-bytes!!!", ""},
        {"line-1-operator-token\nsecond line", "one line of text"},
        {"tab\tin-the-middle-of-it", "no control characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        const auto checked = CheckControlToken(c.token);
        if (std::string(c.said).empty()) {
            EXPECT_TRUE(checked) << checked.reason();
            continue;
        }
        ASSERT_FALSE(checked);
        EXPECT_NE(checked.reason().find(c.said), std::string::npos) << checked.reason();
        EXPECT_NE(checked.reason().find("/dev/urandom"), std::string::npos) << checked.reason();
    }
}

TEST(ControlToken, AnAddressThatKeepsGuessingWaitsAndTheRightTokenForgetsItsTries) {
    TokenTries tries;
    const std::string guesser = "10.0.0.9";
    const std::string operatorPc = "10.0.0.5";
    for (int i = 0; i < TokenTries::kFreeTries; ++i) {
        tries.Failed(guesser);
        EXPECT_EQ(tries.Wait(guesser).count(), 0) << "try " << i + 1 << " is free";
    }
    // Enough wrong tries for the longest wait: no machine is slow enough to see it end here.
    for (int i = 0; i < 12; ++i) {
        tries.Failed(guesser);
    }
    EXPECT_GE(tries.Wait(guesser), TokenTries::kLongestWait - std::chrono::seconds(5));
    EXPECT_LE(tries.Wait(guesser), TokenTries::kLongestWait);
    EXPECT_EQ(tries.Wait(operatorPc).count(), 0) << "another address is not slowed";
    tries.Succeeded(guesser);
    EXPECT_EQ(tries.Wait(guesser).count(), 0);
}

}  // namespace
}  // namespace veldmark::web
