#include "session/BoardJobs.h"

#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "session/JobSession.h"

namespace veldmark {

BoardJobs::BoardJobs(device::DeviceLibrary& device, JobDisplay& checks, DisplayFor displayFor,
                     std::string startupSdkPath, std::optional<JobRecordSettings> record,
                     BoardWorkers workers)
    : device_(device),
      checks_(checks),
      displayFor_(std::move(displayFor)),
      startupSdkPath_(std::move(startupSdkPath)),
      record_(std::move(record)),
      workers_(std::move(workers)) {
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
    const std::optional<FlashJob> prepared = checks.Prepare(request, boards, workers_.inWorkers);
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
            const auto run = [this, &session = *sessions[i], &job = *prepared, board = boards[i]] {
                if (!workers_.inWorkers) {
                    session.RunPrepared(job, board);
                    return;
                }
                session.RunElsewhere(job, board, job.legacySdkMode ? "sdk-restore" : "image",
                                     [&](JobContext& context) {
                                         BoardTask task;
                                         task.board = board;
                                         task.sdkPath = startupSdkPath_;
                                         task.job = job;
                                         RunInWorker(context, task, workers_.silence,
                                                     workers_.program);
                                     });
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

std::vector<BoardJobResult> BoardJobs::Provision(const ProvisionRequest& request,
                                                 std::span<const std::int32_t> boards) {
    std::vector<std::unique_ptr<JobSession>> sessions;
    for (const std::int32_t board : boards) {
        sessions.push_back(
            std::make_unique<JobSession>(device_, displayFor_(board), startupSdkPath_, record_));
        sessions.back()->StopWhen(stopRequested_);
    }
    const auto provision = [&](std::size_t i) {
        JobSession& session = *sessions[i];
        if (!workers_.inWorkers) {
            session.Provision(boards[i], request);
            return;
        }
        session.RunElsewhere(FlashJob{}, boards[i], "provision", [&](JobContext& context) {
            BoardTask task;
            task.kind = BoardTask::Kind::Provision;
            task.board = boards[i];
            task.sdkPath = startupSdkPath_;
            task.provision = request;
            task.storeUrl = workers_.storeUrl;
            if (record_) {
                task.station = record_->store.station;
                task.host = record_->store.host;
            }
            task.jobId = session.jobId();
            RunInWorker(context, task, workers_.silence, workers_.program);
        });
    };
    if (!workers_.inWorkers) {
        // One board after another: the board library is called from this thread alone.
        for (std::size_t i = 0; i < boards.size(); ++i) {
            provision(i);
        }
    } else {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < boards.size(); ++i) {
            try {
                threads.emplace_back(provision, i);
            } catch (const std::system_error&) {
                provision(i);
            }
        }
    }
    std::vector<BoardJobResult> results;
    for (std::size_t i = 0; i < boards.size(); ++i) {
        results.push_back(
            {boards[i], sessions[i]->outcome(), sessions[i]->errors(), sessions[i]->status()});
    }
    return results;
}

}  // namespace veldmark
