// The fake board must behave as the bench does, or engine tests would prove nothing.
#include "tests/support/FakeDevice.h"

#include <gtest/gtest.h>

namespace veldmark::test {
namespace {

TEST(FakeDevice, InjectedFailureSkipsTheWorkAndIsLogged) {
    FakeDevice device;
    std::int32_t table[256] = {};
    device.enumResults = {0, -1};
    EXPECT_EQ(device.EnumAttachIPDev(table), 0);
    EXPECT_EQ(device.EnumAttachIPDev(table), -1);
    EXPECT_EQ(device.EnumAttachIPDev(table), 1);
    EXPECT_EQ(table[0], 1);

    const auto h = device.OpenIPDev(1, 0);
    ASSERT_GT(h, 0);
    EXPECT_EQ(device.OpenIPDev(2, 0), -1) << "one board open at a time";
    device.FailCall("fmWriteDataBuffer", 2);
    device.OverrideResult("SPIFLASH_page_program", 1, 5);
    const std::uint8_t zeros[256] = {};
    EXPECT_EQ(device.fmWriteDataBuffer(h, zeros, 0, 1), 0);
    EXPECT_EQ(device.fmWriteDataBuffer(h, zeros, 2, 1), -1);
    EXPECT_EQ(device.nor[0], 0x00);
    EXPECT_EQ(device.nor[2], 0xFF) << "a failed call changes nothing";
    ASSERT_EQ(device.SPIFLASH_open(h), 0);
    EXPECT_EQ(device.SPIFLASH_page_program(h, 0x100, zeros, 256), 5);
    EXPECT_EQ(device.spi[0x100], 0x00) << "an overridden result still does the work";
    EXPECT_EQ(device.SPIFLASH_close(h), 0);
    EXPECT_EQ(device.CloseIPDev(h), 0);
    EXPECT_EQ(device.fmSectorErase(h, 0), -1) << "closed handle";

    const auto writes = device.CallsOf("fmWriteDataBuffer");
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1].address, 2u);
    EXPECT_EQ(writes[1].length, 1u);
    EXPECT_EQ(writes[1].result, -1);
}

}  // namespace
}  // namespace veldmark::test
