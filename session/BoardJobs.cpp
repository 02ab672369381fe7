#include "session/BoardJobs.h"

#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "session/JobSession.h"

namespace veldmark {

BoardJobs::BoardJobs(device::DeviceLibrary& device, JobDisplay& checks, DisplayFor displayFor,
                     std::string startupSdkPath, std::optional<JobRecordSettings> record)
    : device_(device),
      checks_(checks),
      displayFor_(std::move(displayFor)),
      startupSdkPath_(std::move(startupSdkPath)),
      record_(std::move(record)) {
    if (!record_) {
        return;
    }
    // The boards' jobs end on their own threads; the front end hears of them one by one.
    auto mutex = std::make_shared<std::mutex>();
    const auto oneByOne = [&mutex](auto& told) {
        if (told) {
            told = [mutex, told](std::int32_t board, const std::string& where,
                                 const std::string& reason) {
                const std::lock_guard lock(*mutex);
                told(board, where, reason);
            };
        }
    };
    oneByOne(record_->onFailure);
    oneByOne(record_->store.onFailure);
}

std::vector<BoardJobResult> BoardJobs::Run(const ExecuteRequest& request,
                                           std::span<const std::int32_t> boards) {
    const auto resultOf = [](std::int32_t board, const JobSession& session) {
        return BoardJobResult{board, session.outcome(), session.errors(), session.status()};
    };
    std::vector<BoardJobResult> results;
    JobSession checks(device_, checks_, startupSdkPath_, record_);
    const std::optional<FlashJob> prepared = checks.Prepare(request, boards);
    if (!prepared) {
        for (const std::int32_t board : boards) {
            results.push_back(resultOf(board, checks));
        }
        return results;
    }
    std::vector<std::unique_ptr<JobSession>> sessions;
    for (const std::int32_t board : boards) {
        sessions.push_back(
            std::make_unique<JobSession>(device_, displayFor_(board), startupSdkPath_, record_));
        sessions.back()->StopWhen(stopRequested_);
    }
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < boards.size(); ++i) {
            const auto run = [&session = *sessions[i], &job = *prepared, board = boards[i]] {
                session.RunPrepared(job, board);
            };
            try {
                threads.emplace_back(run);
            } catch (const std::system_error&) {
                run();  // no thread to be had: this board's job runs here, the others going on
            }
        }
    }  // every board's job has ended
    for (std::size_t i = 0; i < boards.size(); ++i) {
        results.push_back(resultOf(boards[i], *sessions[i]));
    }
    return results;
}

}  // namespace veldmark
