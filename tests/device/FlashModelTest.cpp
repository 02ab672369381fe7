#include "device/FlashModel.h"

#include <gtest/gtest.h>

#include <vector>

#include "device/FlashGeometry.h"
#include "tests/support/TempDir.h"

namespace veldmark::device {
namespace {

class BoardFlashTest : public ::testing::Test {
  protected:
    std::vector<std::uint8_t> nor = std::vector<std::uint8_t>(kNorSize, kErasedByte);
    std::vector<std::uint8_t> spi = std::vector<std::uint8_t>(kSpiSize, kErasedByte);
    MemoryCells norCells{nor};
    MemoryCells spiCells{spi};
    BoardFlash flash{norCells, spiCells};
};

TEST_F(BoardFlashTest, ProgrammingOnlyClearsBitsUntilTheSectorIsErased) {
    const std::uint8_t first[2] = {0x0F, 0x3C};
    const std::uint8_t second[2] = {0xF3, 0xFF};
    ASSERT_EQ(flash.WriteNor(first, 0x20000, 1), 0);
    ASSERT_EQ(flash.WriteNor(second, 0x20000, 1), 0);
    EXPECT_EQ(nor[0x20000], 0x03);
    EXPECT_EQ(nor[0x20001], 0x3C);

    ASSERT_EQ(flash.EraseNorSector(0x20000), 0);
    EXPECT_EQ(nor[0x20000], 0xFF);
    EXPECT_EQ(nor[0x20001], 0xFF);
}

TEST_F(BoardFlashTest, EraseUnitsCoverExactlyTheirSectorOrBlock) {
    std::fill(nor.begin(), nor.end(), 0x00);
    std::fill(spi.begin(), spi.end(), 0x00);
    ASSERT_EQ(flash.EraseNorSector(0x40000), 0);
    EXPECT_EQ(nor[0x3FFFF], 0x00);
    EXPECT_EQ(nor[0x40000], 0xFF);
    EXPECT_EQ(nor[0x5FFFF], 0xFF);
    EXPECT_EQ(nor[0x60000], 0x00);

    ASSERT_EQ(flash.OpenSpi(), 0);
    // SPI erases take any address inside their unit.
    ASSERT_EQ(flash.EraseSpiSector(0xF123), 0);
    EXPECT_EQ(spi[0xEFFF], 0x00);
    EXPECT_EQ(spi[0xF000], 0xFF);
    EXPECT_EQ(spi[0xFFFF], 0xFF);
    EXPECT_EQ(spi[0x10000], 0x00);
    ASSERT_EQ(flash.EraseSpiBlock(0x2ABCD), 0);
    EXPECT_EQ(spi[0x1FFFF], 0x00);
    EXPECT_EQ(spi[0x20000], 0xFF);
    EXPECT_EQ(spi[0x2FFFF], 0xFF);
    EXPECT_EQ(spi[0x30000], 0x00);
    EXPECT_EQ(flash.CloseSpi(), 0);
}

TEST_F(BoardFlashTest, RefusedCallsFailAndChangeNothing) {
    std::fill(nor.begin(), nor.end(), 0x5A);
    std::fill(spi.begin(), spi.end(), 0x5A);
    const std::vector<std::uint8_t> norBefore = nor;
    const std::vector<std::uint8_t> spiBefore = spi;
    std::vector<std::uint8_t> data(0x20000, 0x00);

    EXPECT_EQ(flash.EraseNorSector(0x20001), -1) << "not a sector start";
    EXPECT_EQ(flash.EraseNorSector(kNorSize), -1);
    EXPECT_EQ(flash.WriteNor(data.data(), kNorSize - 2, 2), -1) << "runs past the end";
    EXPECT_EQ(flash.WriteNor(data.data(), 0x1001, 1), -1) << "odd address";
    EXPECT_EQ(flash.WriteNor(data.data(), 2, 0xFFFFFFFF), -1) << "length overflows";
    EXPECT_EQ(flash.ReadNor(data.data(), kNorSize - 2, 2), -1);

    EXPECT_EQ(flash.ReadSpi(0, data.data(), 16), -1) << "outside open/close";
    EXPECT_EQ(flash.ProgramSpiPage(0, data.data(), 256), -1);
    EXPECT_EQ(flash.EraseSpiSector(0), -1);
    EXPECT_EQ(flash.EraseSpiBlock(0), -1);
    EXPECT_EQ(flash.CloseSpi(), -1);
    ASSERT_EQ(flash.OpenSpi(), 0);
    EXPECT_EQ(flash.OpenSpi(), -1) << "already open";
    EXPECT_EQ(flash.ProgramSpiPage(0x80, data.data(), 256), -1) << "crosses a page";
    EXPECT_EQ(flash.ProgramSpiPage(0, data.data(), 257), -1);
    EXPECT_EQ(flash.ProgramSpiPage(kSpiSize - 256, data.data(), 256), 0);
    EXPECT_EQ(flash.ProgramSpiPage(kSpiSize, data.data(), 1), -1);
    EXPECT_EQ(flash.EraseSpiBlock(kSpiSize), -1);
    EXPECT_EQ(flash.ReadSpi(kSpiSize - 8, data.data(), 9), -1);

    EXPECT_EQ(nor, norBefore);
    std::vector<std::uint8_t> spiExpected = spiBefore;
    std::fill(spiExpected.end() - 256, spiExpected.end(), 0x00);
    EXPECT_EQ(spi, spiExpected);
}

TEST_F(BoardFlashTest, WriteProgramPutsTheFileAtAddressZero) {
    test::TempDir dir;
    test::WriteBytes(dir / "rom", {0x12, 0x34, 0x56});
    nor[1] = 0x0F;
    ASSERT_EQ(flash.WriteProgram(dir / "rom"), 0);
    EXPECT_EQ(nor[0], 0x12);
    EXPECT_EQ(nor[1], 0x04) << "programming ANDs with what the flash holds";
    EXPECT_EQ(nor[2], 0x56);
    EXPECT_EQ(nor[3], 0xFF);

    EXPECT_EQ(flash.WriteProgram(dir / "missing"), -1);
    EXPECT_EQ(flash.WriteProgram(""), -1);
    test::WriteBytes(dir / "big", std::vector<std::uint8_t>(kNorSize + 1, 0x00));
    EXPECT_EQ(flash.WriteProgram(dir / "big"), -1);
    EXPECT_EQ(nor[4], 0xFF);
}

TEST(CalendarTime, GivesHundredNanosecondsSince1601LittleEndian) {
    struct Case {
        std::uint16_t time[8];
        std::uint64_t ticks;
    };
    const Case cases[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ULL},
        {{2024, 2, 4, 29, 23, 59, 59, 999}, 133537247999990000ULL},
        {{2026, 12, 2, 15, 2, 44, 58, 123}, 134417762981230000ULL},
    };
    for (const Case& c : cases) {
        std::uint8_t out[8];
        ASSERT_TRUE(CalendarTimeToFileTime(c.time, out)) << c.time[0];
        std::uint64_t ticks = 0;
        for (int i = 0; i < 8; ++i) {
            ticks |= std::uint64_t{out[i]} << (8 * i);
        }
        EXPECT_EQ(ticks, c.ticks) << c.time[0] << '-' << c.time[1] << '-' << c.time[3];
    }
}

TEST(CalendarTime, RefusesTimesThatDoNotExist) {
    const std::uint16_t invalid[][8] = {
        {2025, 2, 0, 29, 0, 0, 0, 0},  {2025, 13, 0, 1, 0, 0, 0, 0}, {2025, 1, 0, 0, 0, 0, 0, 0},
        {2025, 1, 0, 1, 24, 0, 0, 0},  {2025, 1, 0, 1, 0, 60, 0, 0}, {2025, 1, 0, 1, 0, 0, 0, 1000},
        {1600, 12, 0, 31, 0, 0, 0, 0},
    };
    for (const auto& time : invalid) {
        std::uint8_t out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        EXPECT_FALSE(CalendarTimeToFileTime(time, out)) << time[0] << '-' << time[1];
        for (std::uint8_t b : out) {
            EXPECT_EQ(b, 0);
        }
    }
}

}  // namespace
}  // namespace veldmark::device
