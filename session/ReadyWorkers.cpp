/*
 * Keeps one worker slot per board number and lends it out through leases. Hold and Let flip a
 * slot's held flag under the mutex; the calls that start and end a process are made outside it, so
 * a slow one does not block other boards. Slots are never erased, so the pointer in a lease stays
 * valid as long as the owner does, and leases must go before it.
 */
#include "session/ReadyWorkers.h"

#include <utility>

namespace veldmark {

ReadyWorkers::ReadyWorkers(std::string program, std::vector<std::string> shared)
    : program_(std::move(program)), shared_(std::move(shared)) {}

ReadyWorkers::~ReadyWorkers() = default;

ReadyWorkers::Ready* ReadyWorkers::Hold(std::int32_t board) {
    const std::lock_guard lock(mutex_);
    auto& ready = byBoard_[board];
    if (!ready) {
        ready = std::make_unique<Ready>(program_, shared_);
    }
    if (ready->held) {
        return nullptr;
    }
    ready->held = true;
    return ready.get();
}

void ReadyWorkers::Let(Ready& ready) {
    const std::lock_guard lock(mutex_);
    ready.held = false;
}

Result<void> ReadyWorkers::Start(std::int32_t board) {
    Ready* ready = Hold(board);
    if (ready == nullptr) {
        return {};
    }
    // This lease does not retire the worker: it only gives the hold back on each return below,
    // leaving the process running for Take.
    const Lease held(this, ready, false);
    if (ready->worker.Running()) {
        return {};
    }
    return ready->worker.Ready({});
}

ReadyWorkers::Lease ReadyWorkers::Take(std::int32_t board) {
    Ready* ready = Hold(board);
    if (ready == nullptr) {
        return {};
    }
    Lease lease(this, ready, true);
    if (!ready->worker.Running()) {
        return {};  // the lease, going, waits for the process that ended
    }
    return lease;
}

ReadyWorkers::Lease::Lease(Lease&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)),
      ready_(std::exchange(other.ready_, nullptr)),
      retires_(other.retires_) {}

ReadyWorkers::Lease& ReadyWorkers::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        Release();
        owner_ = std::exchange(other.owner_, nullptr);
        ready_ = std::exchange(other.ready_, nullptr);
        retires_ = other.retires_;
    }
    return *this;
}

ReadyWorkers::Lease::~Lease() {
    Release();
}

void ReadyWorkers::Lease::Release() {
    if (owner_ != nullptr && ready_ != nullptr) {
        if (retires_) {
            // Ends the process before the hold is given back, so Start and Take find the board
            // held until then.
            ready_->worker.Finish();
        }
        owner_->Let(*ready_);
    }
    owner_ = nullptr;
    ready_ = nullptr;
}

WorkerProcess* ReadyWorkers::Lease::worker() const {
    return ready_ != nullptr ? &ready_->worker : nullptr;
}

}  // namespace veldmark
