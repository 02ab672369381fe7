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
        "OpenIPDev\n");
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan.at("fmWriteDataBuffer"), (std::set<std::uint64_t>{3, 7, 9}));
    EXPECT_EQ(plan.at("SPIFLASH_close"), (std::set<std::uint64_t>{1, 2}));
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
}

}  // namespace
}  // namespace veldmark::sim
