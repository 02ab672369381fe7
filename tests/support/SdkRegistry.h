// The SDK's registry entries for one test, where the program reads them: the stand-in's file,
// named through VELDMARK_REGISTRY, or the system's registry on Windows (tests that use this run
// one at a time there). None are left behind.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "tests/support/TempDir.h"

namespace veldmark::test {

class SdkRegistry {
  public:
    // No SDK entries until Set; the stand-in's file goes in folder.
    explicit SdkRegistry(const std::filesystem::path& folder);
    ~SdkRegistry();
    SdkRegistry(const SdkRegistry&) = delete;
    SdkRegistry& operator=(const SdkRegistry&) = delete;

    // Exactly these string values under HKEY_LOCAL_MACHINE, keys below it; none for an empty list.
    void Set(const std::vector<platform::RegistryString>& values);
    // The product and the SDK folder, as an installed SDK has them.
    void Install(const std::string& sdkFolder);
    void Clear();

    const std::filesystem::path& file() const { return file_; }

  private:
    std::filesystem::path file_;
    ScopedEnv variable_;
};

}  // namespace veldmark::test
