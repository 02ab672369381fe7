// The application object: checks that the board SDK is installed, finds the attached boards and
// keeps both for the whole run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "device/DeviceLibrary.h"
#include "platform/PathLimits.h"

namespace veldmark {

class VeldmarkApp {
  public:
    explicit VeldmarkApp(device::DeviceLibrary& device) : device_(device) {}

    // The start-up checks before any window exists: the SDK's registry entries, then the board
    // enumeration (up to three calls while it finds none, none after a failure). Gives 0 when
    // the main dialog may run, else the id of the message to show before the program ends.
    int CheckInstallationAndEnumerate();

    device::DeviceLibrary& device() const { return device_; }

    // Written once by the checks, read only afterwards.
    std::array<std::int32_t, device::kMaxBoards> boardNumbers{};
    std::int32_t boardCount = 0;           // valid leading entries of boardNumbers (at most 256)
    std::array<char, kMaxPath> sdkPath{};  // the SDK folder, as the registry holds it

  private:
    bool ReadSdkInstallation();
    bool EnumerateBoards();

    device::DeviceLibrary& device_;
};

}  // namespace veldmark
