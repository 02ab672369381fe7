// The worker thread's body: one job's step sequence, from the capture of the identity record
// to the board closed and the controls given back.
#pragma once

#include <cstdint>

#include "job/JobContext.h"

namespace veldmark {

// The image job: the capture, the SPI boot files, the chip erase when asked, the ticked slots
// in slot order, the record at its Linux place when asked, and the read-back. 0 when it
// completed, -1 when a failure ended it; either way the board is closed, the job's handle is
// cleared and then the controls are unlocked.
StepStatus RunLinuxSequence(JobContext& context);

// The SDK restore job: the capture, the SPI boot files, the chip erase, the ROM file, the SYS
// file and the record at its legacy place, whatever the option boxes say.
StepStatus RunLegacySdkSequence(JobContext& context);

// Runs the sequence the job asks for. The thread's exit code: always 0.
std::uint32_t JobThreadProc(JobContext& context);

}  // namespace veldmark
