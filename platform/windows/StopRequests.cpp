#include "platform/StopRequests.h"

#include <windows.h>

#include <atomic>
#include <exception>
#include <thread>

namespace veldmark::platform {

namespace {

// The exit statuses a POSIX shell shows for SIGINT and SIGTERM: a script reads the same ones on
// both systems.
constexpr int kInterruptExit = 130;
constexpr int kTerminateExit = 143;

std::atomic<StopSignal> firstRequest{StopSignal::None};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    const StopSignal request = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT
                                   ? StopSignal::Interrupt
                                   : StopSignal::Terminate;
    StopSignal none = StopSignal::None;
    if (!firstRequest.compare_exchange_strong(none, request)) {
        ExitProcess(static_cast<UINT>(ExitStatusFor(request)));
    }
    // A closing console ends the process when the handler returns: give the jobs the little
    // time the system allows to reach a safe point.
    if (request == StopSignal::Terminate) {
        Sleep(INFINITE);
    }
    return TRUE;
}

}  // namespace

void CatchStopRequests() {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

StopSignal StopRequested() {
    return firstRequest.load();
}

int ExitStatusFor(StopSignal signal) {
    return signal == StopSignal::Terminate ? kTerminateExit : kInterruptExit;
}

void RunAwayFromStopRequests(const std::function<void()>& work) {
    std::exception_ptr failure;
    std::thread worker([&work, &failure] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    worker.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace veldmark::platform
