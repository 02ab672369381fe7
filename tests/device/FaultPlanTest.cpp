#include "device/sim/FaultPlan.h"

#include <gtest/gtest.h>

#include "device/sim/SimTiming.h"

namespace veldmark::sim {
namespace {

TEST(FaultPlan, ReadsOperationsWithTheirCallNumbers) {
    const auto plan = FaultPlan::Parse(
        "# whole-line comment\n"
        "fmWriteDataBuffer 3 7\n"
        "\n"
        "SPIFLASH_close 1 x 0 -2 2  # words that are no call number are skipped\n"
        "fmWriteDataBuffer 9\n"
        "corrupt SPIFLASH_page_program 2 5\n"
        "corrupt\n"
        "unplug fmSectorErase 40\n"
        "unplug\n"
        "OpenIPDev\n");
    ASSERT_EQ(plan.failing.size(), 2u);
    EXPECT_EQ(plan.failing.at("fmWriteDataBuffer"), (std::set<std::uint64_t>{3, 7, 9}));
    EXPECT_EQ(plan.failing.at("SPIFLASH_close"), (std::set<std::uint64_t>{1, 2}));
    ASSERT_EQ(plan.corrupting.size(), 1u);
    EXPECT_EQ(plan.corrupting.at("SPIFLASH_page_program"), (std::set<std::uint64_t>{2, 5}));
    ASSERT_EQ(plan.unplugging.size(), 1u);
    EXPECT_EQ(plan.unplugging.at("fmSectorErase"), (std::set<std::uint64_t>{40}));
}

TEST(SimTiming, DelaysAreOffUnlessTheConfigSwitchesThemOn) {
    EXPECT_FALSE(SimTiming::Parse("").enabled);
    EXPECT_FALSE(SimTiming::Parse("delays = off\n").enabled);
    const SimTiming timing = SimTiming::Parse(
        "delays = datasheet\nnor_sector_erase_us = 1200  # faster than real\n"
        "spi_page_program_us = abc\n");
    EXPECT_TRUE(timing.enabled);
    EXPECT_EQ(timing.norSectorEraseUs, 1200u);
    EXPECT_EQ(timing.spiPageProgramUs, SimTiming{}.spiPageProgramUs) << "unreadable figure";
    EXPECT_EQ(timing.NorProgramUs(0x8000), timing.norProgram64kUs / 2);
    const SimTiming reads = SimTiming::Parse("nor_read_64k_us = 8000\n");
    EXPECT_EQ(reads.NorReadUs(0x20000), 16000u);
    EXPECT_EQ(reads.SpiReadUs(0x100), SimTiming{}.spiRead64kUs / 256);
}

}  // namespace
}  // namespace veldmark::sim
