/*
 * Gives a test a known set of registry entries by clearing whatever is there before storing its
 * own. Construction and destruction both clear, and every change goes through Set.
 */
#include "tests/support/SdkRegistry.h"

#include <stdexcept>

#include "job/SdkFiles.h"
#include "platform/Paths.h"

namespace veldmark::test {

namespace {

// The maker's key above the SDK's, so nothing of an earlier test's entries is left.
constexpr const char* kMakerKey = "SOFTWARE\\OSPRELL";

}  // namespace

// file_ must be declared before variable_, whose value is made from it. On destruction the body
// runs before the members go, so the last Clear still sees the variable set.
SdkRegistry::SdkRegistry(const std::filesystem::path& folder)
    : file_(folder / "registry.reg"),
      variable_(platform::kRegistryEnvironmentVariable, platform::Utf8FromPath(file_)) {
    Clear();
}

SdkRegistry::~SdkRegistry() {
    Clear();
}

void SdkRegistry::Clear() {
    std::error_code error;
    // The file is often not there yet, so the error code is ignored.
    std::filesystem::remove(file_, error);
    if (!platform::RemoveRegistryTree(platform::RegistryRoot::LocalMachine, kMakerKey)) {
        throw std::runtime_error("the SDK's registry entries could not be removed");
    }
}

void SdkRegistry::Set(const std::vector<platform::RegistryString>& values) {
    // Clearing first makes each call replace the earlier entries rather than add to them.
    Clear();
    if (values.empty()) {
        return;
    }
    if (const auto stored = platform::StoreRegistryStrings(platform::RegistryRoot::LocalMachine,
                                                           values, platform::Utf8FromPath(file_));
        !stored) {
        throw std::runtime_error(stored.reason());
    }
}

void SdkRegistry::Install(const std::string& sdkFolder) {
    Set({{sdk::kProductKey, sdk::kProductValue, sdk::kProductName},
         {sdk::kPathKey, sdk::kPathValue, sdkFolder}});
}

}  // namespace veldmark::test
