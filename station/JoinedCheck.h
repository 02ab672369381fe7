// A check that callers asking at the same moment share: one runs it, and those that ask while it
// runs wait for its answer. Four heads clamped at once hashed the recipe's files four times over,
// on the cores their boards' jobs needed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/Result.h"

namespace veldmark::station {

class JoinedCheck {
  public:
    explicit JoinedCheck(std::function<Result<void>()> check) : check_(std::move(check)) {}

    // The answer of the check running when called, or else of one run now.
    Result<void> operator()() {
        std::unique_lock lock(mutex_);
        if (running_) {
            const std::uint64_t round = rounds_;
            ended_.wait(lock, [&] { return rounds_ != round; });
            return *last_;
        }
        running_ = true;
        lock.unlock();
        Result<void> answer = check_();
        lock.lock();
        running_ = false;
        ++rounds_;
        last_ = answer;
        ended_.notify_all();
        return answer;
    }

  private:
    std::function<Result<void>()> check_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool running_ = false;
    std::uint64_t rounds_ = 0;
    std::optional<Result<void>> last_;
};

}  // namespace veldmark::station
