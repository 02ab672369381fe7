// One job on several boards at once: the checks that do not depend on the board run once, then
// each board gets its own job (its own open, capture, identity record, steps, ending and record)
// on its own thread, all through the one device library. A board that fails leaves the others
// to go on.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "job/JobContext.h"
#include "session/ExecuteCommand.h"
#include "session/JobRecord.h"

namespace veldmark {

// What one board's job came to.
struct BoardJobResult {
    std::int32_t board = 0;
    JobOutcome outcome;
    std::vector<ShownMessage> errors;  // the messages its job showed, or the checks' when refused
    std::string status;                // its final status text
};

class BoardJobs {
  public:
    // The display each board's job shows itself on; it must take calls from that board's thread
    // while the other boards' displays take theirs.
    using DisplayFor = std::function<JobDisplay&(std::int32_t board)>;

    // checks shows the checks before any board is opened (the question among them). With
    // record settings every board's job appends its own record; their onFailure is never called
    // from two threads at once.
    BoardJobs(device::DeviceLibrary& device, JobDisplay& checks, DisplayFor displayFor,
              std::string startupSdkPath, std::optional<JobRecordSettings> record = std::nullopt);

    // Runs the request's job on every board of boards and returns when all have ended, one
    // result per board in the order given. When the checks refuse the job no board is opened
    // and every result carries the checks' messages.
    std::vector<BoardJobResult> Run(const ExecuteRequest& request,
                                    std::span<const std::int32_t> boards);

    // Every board's job asks requested at its safe points and ends there when it gives true;
    // requested is called from the boards' threads at once.
    void StopWhen(std::function<bool()> requested) { stopRequested_ = std::move(requested); }

  private:
    device::DeviceLibrary& device_;
    JobDisplay& checks_;
    DisplayFor displayFor_;
    std::string startupSdkPath_;
    std::optional<JobRecordSettings> record_;
    std::function<bool()> stopRequested_;
};

}  // namespace veldmark
