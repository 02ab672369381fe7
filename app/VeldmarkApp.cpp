/*
 * Fills the start-up state in two steps: the registry must name the expected SDK product before
 * its folder is stored, and only then is the device library asked for boards. The first step that
 * fails decides the message id, and 0 means both passed.
 */
#include "app/VeldmarkApp.h"

#include <algorithm>
#include <cstring>

#include "flash/BoardLayout.h"
#include "platform/Registry.h"
#include "res/StringIds.h"

namespace veldmark {

namespace {
constexpr std::size_t kProductBufferSize = 128;
constexpr int kEnumerationAttempts = 3;
}  // namespace

bool VeldmarkApp::ReadSdkInstallation() {
    using platform::RegistryKey;
    using platform::RegistryRoot;
    {
        const auto key = RegistryKey::Open(RegistryRoot::LocalMachine, layout::kSdkProductKey);
        char product[kProductBufferSize];
        // The order of these tests matters: product is uninitialised until QueryString succeeds,
        // so strcmp must come last.
        if (!key || !key->QueryString(layout::kSdkProductValue, product, sizeof product) ||
            std::strcmp(product, layout::kSdkProductName) != 0) {
            return false;
        }
    }
    const auto key = RegistryKey::Open(RegistryRoot::LocalMachine, layout::kSdkPathKey);
    // A path that does not fit with its terminator is refused, never cut.
    return key && key->QueryString(layout::kSdkPathValue, sdkPath.data(), sdkPath.size());
}

bool VeldmarkApp::EnumerateBoards() {
    for (int attempt = 0; attempt < kEnumerationAttempts; ++attempt) {
        boardCount = device_.EnumAttachIPDev(boardNumbers.data());
        // A negative result leaves the loop too: 0, 0, 2 gives two boards on the third call, while
        // -1 fails after one.
        if (boardCount != 0) {
            break;
        }
    }
    if (boardCount <= 0) {
        return false;
    }
    // The table holds 256 boards; any beyond are not offered.
    boardCount = std::min<std::int32_t>(boardCount, device::kMaxBoards);
    return true;
}

int VeldmarkApp::CheckInstallationAndEnumerate() {
    if (!ReadSdkInstallation()) {
        return ids::kSdkNotInstalled;
    }
    if (!EnumerateBoards()) {
        return ids::kNoBoards;
    }
    return 0;
}

}  // namespace veldmark
