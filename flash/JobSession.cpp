/*
 * Runs jobs one at a time over a single context, either on a worker thread (Execute) or on the
 * caller's (RunOnBoard). Both join the last worker first, because the context is shared without a
 * lock.
 */
#include "flash/JobSession.h"

#include <system_error>

#include "flash/JobRunner.h"

namespace veldmark {

JobSession::JobSession(device::DeviceLibrary& device, JobDisplay& display,
                       std::string startupSdkPath)
    : context_{job_, systemData_, device, display, std::move(startupSdkPath)} {}

// Joins before the members go: the worker uses context_, and destroying a joinable std::thread
// ends the program.
JobSession::~JobSession() {
    Wait();
}

void JobSession::Execute(const ExecuteRequest& request,
                         std::span<const std::int32_t> boardNumbers) {
    Wait();  // the last job has given the controls back, or no request could have come
    OnExecute(context_, request, boardNumbers, [this] { return StartWorker(); });
}

bool JobSession::RunOnBoard(std::int32_t board, const std::function<void(JobContext&)>& work) {
    Wait();
    context_.outcome = JobOutcome{};
    // On false, neither work nor EndJob has run.
    if (!LockAndOpenBoard(context_, board)) {
        return false;
    }
    work(context_);
    EndJob(context_);
    return true;
}

void JobSession::Wait() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

bool JobSession::StartWorker() {
    try {
        worker_ = std::thread([this] { JobThreadProc(context_); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

}  // namespace veldmark
