/*
 * Looks up the SDK in the registry, then the attached boards, filling one StartupFindings and
 * turning the first failure into a message id. The registry comes first, so a machine without the
 * SDK is told so before any board is looked for. InstalledSdkFolder runs the registry part alone,
 * and the two text functions word failures for people.
 */
#include "session/Startup.h"

#include <algorithm>
#include <cstring>

#include "job/SdkFiles.h"
#include "platform/Registry.h"
#include "res/StringIds.h"
#include "res/StringTable.h"

namespace veldmark {

namespace {

constexpr std::size_t kProductBufferSize = 128;
constexpr int kEnumerationAttempts = 3;

bool ReadSdkInstallation(StartupFindings& found) {
    using platform::RegistryKey;
    using platform::RegistryRoot;
    {
        const auto key = RegistryKey::Open(RegistryRoot::LocalMachine, sdk::kProductKey);
        char product[kProductBufferSize];
        // A missing key, a value that cannot be read and another product's name all count as not
        // installed.
        if (!key || !key->QueryString(sdk::kProductValue, product, sizeof product) ||
            std::strcmp(product, sdk::kProductName) != 0) {
            return false;
        }
    }
    const auto key = RegistryKey::Open(RegistryRoot::LocalMachine, sdk::kPathKey);
    // A path that does not fit with its terminator is refused, never cut.
    return key && key->QueryString(sdk::kPathValue, found.sdkPath.data(), found.sdkPath.size());
}

bool EnumerateBoards(device::DeviceLibrary& device, StartupFindings& found) {
    for (int attempt = 0; attempt < kEnumerationAttempts; ++attempt) {
        found.boardCount = device.EnumAttachIPDev(found.boardNumbers.data());
        // Only 0 is tried again: 0, 0, 2 finds two boards on the third call, while a negative
        // count ends the loop at once and fails below.
        if (found.boardCount != 0) {
            break;
        }
    }
    if (found.boardCount <= 0) {
        return false;
    }
    // The table holds 256 boards; any beyond are not offered.
    found.boardCount = std::min<std::int32_t>(found.boardCount, device::kMaxBoards);
    return true;
}

}  // namespace

std::optional<std::string> InstalledSdkFolder() {
    StartupFindings found;
    if (!ReadSdkInstallation(found)) {
        return std::nullopt;
    }
    // Built from the C string, so it ends at the terminator and not at the array's full size.
    return std::string(found.sdkPath.data());
}

int CheckInstallationAndEnumerate(device::DeviceLibrary& device, StartupFindings& found) {
    if (!ReadSdkInstallation(found)) {
        return ids::kSdkNotInstalled;
    }
    if (!EnumerateBoards(device, found)) {
        return ids::kNoBoards;
    }
    return 0;
}

std::string StartupFailureHint(int message) {
    if (message != ids::kSdkNotInstalled) {
        return "";
    }
    return "the SDK's registry entries were looked for in " + platform::DescribeRegistrySearch() +
           "; 'tq5bench sdk' makes a demo SDK and its registry " +
           (platform::kSystemRegistry ? "entries" : "file");
}

std::string LibraryLoadFailureText(const device::DeviceLibraryLoadError& error) {
    // An empty function name means the library itself did not load; otherwise it lacks the
    // function named.
    if (error.missingFunction.empty()) {
        return res::Format(ids::kLibraryMissing, error.library, error.detail);
    }
    return res::Format(ids::kLibraryFunctionMissing, error.library, error.missingFunction);
}

}  // namespace veldmark
