// The JSON lines a board's worker and its parent exchange: the prepared job of the worker's
// task, and the board's state as the job goes and at its end (what the job did, the identity
// record it read, the partition it found), so that the parent can record a job whose worker
// ended in its middle as far as the worker told it.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "job/JobContext.h"

namespace veldmark {

nlohmann::json JobToJson(const FlashJob& job);
// The job, its snapshots' shared bytes opened; problem says why where they cannot be.
FlashJob JobFromJson(const nlohmann::json& json, std::string& problem);

nlohmann::json BoardStateToJson(const JobOutcome& outcome, const SystemDataRecord& systemData,
                                const FlashJob& job);
// The state json tells, in place of context's outcome, identity record and partition.
void ApplyBoardState(const nlohmann::json& json, JobContext& context);

// One line of the exchange, newline included.
std::string MessageLine(const nlohmann::json& json);

}  // namespace veldmark
