// The worker thread's body: one job's step sequence, from the capture of the identity record
// to the board closed and the controls given back.
#pragma once

#include <cstdint>

#include "job/JobContext.h"

namespace veldmark {

// Runs the SDK restore sequence or the Linux write sequence, as the job says; the board is
// closed and the controls unlocked at the end either way. The thread's exit code: always 0.
std::uint32_t JobThreadProc(JobContext& context);

}  // namespace veldmark
