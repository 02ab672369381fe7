// Everything a job works with: its state, the captured identity record, the board and the
// window. The execute command fills it before the worker starts; from then on it is the
// worker's until the worker's last act.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "device/DeviceLibrary.h"
#include "flash/BoardLayout.h"
#include "job/FlashJob.h"
#include "job/JobDisplay.h"

namespace veldmark {

using SystemDataRecord = std::array<std::uint8_t, layout::kSystemDataSize>;

struct JobContext {
    FlashJob& job;
    SystemDataRecord& systemData;
    device::DeviceLibrary& device;
    JobDisplay& display;
    std::string startupSdkPath;  // the SDK folder found at start-up
};

}  // namespace veldmark
