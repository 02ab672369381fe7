#include "job/InputValidation.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempDir.h"

namespace veldmark {
namespace {

TEST(AddressParsing, SlotAndOverlapAddresses) {
    const struct {
        const char* text;
        std::uint32_t slot;     // ParseSlotAddress
        std::uint32_t overlap;  // ParseHexAddress
    } cases[] = {
        {"0", 0, 0},
        {"20000", 0x20000, 0x20000},
        {"1FFFF", kInvalidAddress, 0x1FFFF},
        {"3FE0000", 0x3FE0000, 0x3FE0000},
        {"3fe0000", 0x3FE0000, 0x3FE0000},
        {"3FE0001", kInvalidAddress, 0x3FE0001},
        {"4000000", kInvalidAddress, 0x4000000},
        {"00000000", 0, 0},
        {"000000000", kInvalidAddress, kInvalidAddress},
        {"0x20000", kInvalidAddress, kInvalidAddress},
        {" 200000", kInvalidAddress, kInvalidAddress},
        {"200000 ", kInvalidAddress, kInvalidAddress},
        {"", kInvalidAddress, kInvalidAddress},
        {"xyz", kInvalidAddress, kInvalidAddress},
        {"123", kInvalidAddress, 0x123},
        {"FFFFFFFF", kInvalidAddress, kInvalidAddress},
        {"２００００", kInvalidAddress, kInvalidAddress},  // full-width digits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseSlotAddress(c.text), c.slot) << '"' << c.text << '"';
        EXPECT_EQ(ParseHexAddress(c.text), c.overlap) << '"' << c.text << '"';
    }
}

TEST(AddressParsing, HexToUInt32StopsAtTheFirstNonDigit) {
    std::uint32_t value = 7;
    EXPECT_EQ(HexToUInt32("", value), 0);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(HexToUInt32("aBc9", value), 0);
    EXPECT_EQ(value, 0xABC9u);
    EXPECT_EQ(HexToUInt32("12g4", value), -1);
    EXPECT_EQ(value, 0xABC9u) << "left alone on failure";
    EXPECT_EQ(HexToUInt32("123456789", value), 0) << "higher digits shift out";
    EXPECT_EQ(value, 0x23456789u);
}

TEST(ImageFileCheck, FilesMustBeNonEmptyAndFitBelowTheEndOfTheFlash) {
    test::TempDir dir;
    const auto sized = [&](const char* name, std::uintmax_t size) {
        const auto path = dir / name;
        test::WriteText(path, "");
        std::filesystem::resize_file(path, size);
        return path.string();
    };
    const std::string sector = sized("sector.bin", 0x20000);
    const std::string sectorPlus = sized("sector1.bin", 0x20001);
    const std::string whole = sized("whole.bin", 0x4000000);
    const std::string empty = sized("empty.bin", 0);
    EXPECT_EQ(CheckImageFile(sector, 0x3FE0000), 0x20000);
    EXPECT_EQ(CheckImageFile(sectorPlus, 0x3FE0000), -1);
    EXPECT_EQ(CheckImageFile(whole, 0), 0x4000000);
    EXPECT_EQ(CheckImageFile(whole, 0x20000), -1);
    EXPECT_EQ(CheckImageFile(empty, 0), -1);
    EXPECT_EQ(CheckImageFile((dir / "missing.bin").string(), 0), -1);
    EXPECT_EQ(CheckImageFile("", 0), -1);
    EXPECT_EQ(CheckImageFile(dir.path().string(), 0), -1) << "a folder";
    const std::string huge = sized("huge.bin", 0x100000000ULL + 16);
    EXPECT_EQ(CheckImageFile(huge, 0), -1) << "4 GiB and more is compared whole";
}

}  // namespace
}  // namespace veldmark
