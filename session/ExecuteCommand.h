// The execute command: the operator's input checked and turned into a job, the board opened
// and the job handed to a worker.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "job/ImageSlot.h"
#include "job/JobContext.h"

namespace veldmark {

// The option and slot boxes: which job, and what it does.
struct JobOptions {
    bool legacySdkMode = false;  // the SDK restore job instead of the image job
    bool chipErase = false;
    bool writeSystemData = false;
    std::array<bool, kSlotCount> slotEnabled{};
    bool verifyAfterWrite = false;
    bool skipUnchanged = false;
};

// What the front end held when "実行" was pressed: the boxes' ticks and the fields' texts.
struct ExecuteRequest {
    JobOptions options;
    std::array<std::string, kSlotCount> addressTexts;
    std::array<std::string, kSlotCount> fileTexts;
    int selectedBoard = 0;  // position in the board list
};

// Starts the worker on the prepared job; false when no thread could be started.
using WorkerStarter = std::function<bool()>;

// Takes the request's ticks into the job, checks the request (showing the first failure and
// ending there), fills the job, counts its
// progress steps, locks the controls, opens the selected board, reads its partition record and
// starts the worker. Every failure before the worker starts leaves no board open.
void OnExecute(JobContext& context, const ExecuteRequest& request,
               std::span<const std::int32_t> boardNumbers, const WorkerStarter& startWorker);

// OnExecute's first half, what does not depend on the board: the ticks taken, the request
// checked (the question asked), the job filled and its steps counted. False when the command
// ends there.
bool PrepareJob(JobContext& context, const ExecuteRequest& request);

// PrepareJob's checks alone, into job, with no board and no session: what a station's recipe is
// checked by before it is stored. sdkPath: the SDK folder, for the SDK restore job's files.
bool CheckJobRequest(FlashJob& job, JobDisplay& display, const std::string& sdkPath,
                     const ExecuteRequest& request);

// OnExecute's second half, on a prepared job: the controls locked, the board opened, its
// partition record read and the worker started.
void StartJobOnBoard(JobContext& context, std::int32_t board, const WorkerStarter& startWorker);

// Locks the controls and opens the board into the job's handle, "接続中..." meanwhile. False
// after the connection failure's message, the status blanked and the controls unlocked.
bool LockAndOpenBoard(JobContext& context, std::int32_t board);

}  // namespace veldmark
