#include "job/JobContext.h"

namespace veldmark {

void CloseBoard(JobContext& context) {
    if (context.job.deviceHandle > 0) {
        context.device.CloseIPDev(context.job.deviceHandle);
    }
    context.job.deviceHandle = 0;
}

void EndJob(JobContext& context) {
    CloseBoard(context);
    if (context.beforeUnlock) {
        context.beforeUnlock();
    }
    context.display.UnlockControls();
}

}  // namespace veldmark
