/*
 * Checks what the loader hands back and what it writes into the caller's error object. A refused
 * load gives null together with the library's name and the system's text, or the name of a
 * function that was not found. A complete library gives a usable object, reached by plain or
 * decorated names.
 */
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
    // The partial library exports EnumAttachIPDev alone, so that lookup succeeds and OpenIPDev is
    // reported.
    EXPECT_EQ(error.missingFunction, "OpenIPDev");
}

TEST(DeviceLibraryLoader, TheSimulatedBenchExportsEveryFunction) {
    DeviceLibraryLoadError error;
    const auto library = LoadDeviceLibrary(error, TQ5LINK_SIM_PATH);
    ASSERT_NE(library, nullptr) << error.missingFunction << ' ' << error.detail;
}

#ifdef TQ5LINK_DECORATED_PATH
TEST(DeviceLibraryLoader, DecoratedStdcallNamesAreFoundAfterThePlainOnes) {
    DeviceLibraryLoadError error;
    const auto library = LoadDeviceLibrary(error, TQ5LINK_DECORATED_PATH);
    ASSERT_NE(library, nullptr) << error.missingFunction << ' ' << error.detail;
    std::int32_t table[kMaxBoards] = {};
    EXPECT_GE(library->EnumAttachIPDev(table), 0) << "the function found is the library's";
}
#endif

}  // namespace
}  // namespace veldmark::device
