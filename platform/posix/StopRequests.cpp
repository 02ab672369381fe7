#include "platform/StopRequests.h"

#include <atomic>
#include <csignal>

namespace veldmark::platform {

namespace {

// Written only by the handler, read by any thread: lock-free, so safe in a signal handler.
std::atomic<int> firstSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int number) {
    int none = 0;
    if (!firstSignal.compare_exchange_strong(none, number)) {
        // The second request: the default action ends the program as the signal says.
        std::signal(number, SIG_DFL);
        std::raise(number);
    }
}

}  // namespace

void CatchStopRequests() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Reads, writes and waits in progress go on: the program decides where it stops.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

StopSignal StopRequested() {
    switch (firstSignal.load()) {
        case SIGINT:
            return StopSignal::Interrupt;
        case SIGTERM:
            return StopSignal::Terminate;
        default:
            return StopSignal::None;
    }
}

int ExitStatusFor(StopSignal signal) {
    return signal == StopSignal::Terminate ? 128 + SIGTERM : 128 + SIGINT;
}

// A signal here only sets a flag, whichever thread it interrupts.
void RunAwayFromStopRequests(const std::function<void()>& work) {
    work();
}

}  // namespace veldmark::platform
