// The start-up checks both front ends make before anything else: the SDK's registry entries,
// then the attached boards.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "device/DeviceLibrary.h"
#include "device/DeviceLibraryLoader.h"
#include "platform/PathLimits.h"

namespace veldmark {

// What start-up found; written once by the checks, read only afterwards.
struct StartupFindings {
    std::array<std::int32_t, device::kMaxBoards> boardNumbers{};
    std::int32_t boardCount = 0;           // valid leading entries of boardNumbers (at most 256)
    std::array<char, kMaxPath> sdkPath{};  // the SDK folder, as the registry holds it

    std::span<const std::int32_t> boards() const {
        return {boardNumbers.data(), static_cast<std::size_t>(boardCount)};
    }
};

// The SDK's registry entries, then the board enumeration (up to three calls while it finds
// none, none after a failure). 0 when the front end may go on, else the id of the message to
// show before the program ends.
int CheckInstallationAndEnumerate(device::DeviceLibrary& device, StartupFindings& found);

// The SDK folder as its registry entries name it, read as start-up reads it; nothing when the
// SDK is not installed. For what checks the SDK's files without a board (a recipe).
std::optional<std::string> InstalledSdkFolder();

// For a person who started the program by hand: what start-up's message came from, in English
// for standard error (the registry file read, and the variable that names another). Empty when
// there is nothing to add; a board access library says itself where it looked for boards.
std::string StartupFailureHint(int message);

// The windows' box when the board access library cannot be loaded, or lacks a function.
std::string LibraryLoadFailureText(const device::DeviceLibraryLoadError& error);

}  // namespace veldmark
