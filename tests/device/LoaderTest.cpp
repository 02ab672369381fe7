#include "device/DeviceLibraryLoader.h"

#include <gtest/gtest.h>

namespace veldmark::device {
namespace {

TEST(DeviceLibraryLoader, AMissingLibraryIsReportedNotCrashed) {
    DeviceLibraryLoadError error;
    EXPECT_EQ(LoadDeviceLibrary(error, "libtq5link-not-installed.so"), nullptr);
    EXPECT_EQ(error.library, "libtq5link-not-installed.so");
    EXPECT_TRUE(error.missingFunction.empty());
    EXPECT_FALSE(error.detail.empty());
}

TEST(DeviceLibraryLoader, ALibraryWithoutEveryFunctionIsRefused) {
    DeviceLibraryLoadError error;
    EXPECT_EQ(LoadDeviceLibrary(error, TQ5LINK_PARTIAL_PATH), nullptr);
    EXPECT_EQ(error.missingFunction, "OpenIPDev");
}

TEST(DeviceLibraryLoader, TheSimulatedBenchExportsEveryFunction) {
    DeviceLibraryLoadError error;
    const auto library = LoadDeviceLibrary(error, TQ5LINK_SIM_PATH);
    ASSERT_NE(library, nullptr) << error.missingFunction << ' ' << error.detail;
}

}  // namespace
}  // namespace veldmark::device
