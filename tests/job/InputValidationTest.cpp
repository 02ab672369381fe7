/*
 * Checks the parsing of typed addresses and the check of image files against the NOR flash, which
 * ends at 0x4000000. Slot addresses go through the strict parser, which demands a sector start and
 * gives a reason on failure; overlap addresses go through one that takes values off a boundary or
 * above the flash. Both are run over the same table, so their differences show side by side. The
 * file check is given real files of chosen sizes in a temporary folder.
 */
#include "job/InputValidation.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempDir.h"

namespace veldmark {
namespace {

TEST(AddressParsing, SlotAndOverlapAddresses) {
    // The reasons show the order of the checks: 3FE0001 is off a boundary too, but is reported as
    // above the flash, and nine digits are called too many only when the value is not already too
    // high, as with 000000000.
    const struct {
        const char* text;
        std::uint32_t slot;     // ParseSlotAddress
        std::uint32_t overlap;  // ParseHexAddress
        const char* why;        // in the slot address's reason
    } cases[] = {
        {"0", 0, 0, ""},
        {"20000", 0x20000, 0x20000, ""},
        {"1FFFF", kInvalidAddress, 0x1FFFF,
         "'1FFFF' is not on a 128 KiB sector boundary, as the writer erases whole sectors "
         "(0x00000000 or 0x00020000?)"},
        {"3FE0000", 0x3FE0000, 0x3FE0000, ""},
        {"3fe0000", 0x3FE0000, 0x3FE0000, ""},
        {"3FE0001", kInvalidAddress, 0x3FE0001, "'3FE0001' is above the NOR flash"},
        {"4000000", kInvalidAddress, 0x4000000,
         "'4000000' is above the NOR flash (its last sector starts at 0x03FE0000)"},
        {"00000000", 0, 0, ""},
        {"000000000", kInvalidAddress, kInvalidAddress, "'000000000' has more than 8 digits"},
        {"123456789", kInvalidAddress, kInvalidAddress, "'123456789' is above the NOR flash"},
        {"0x20000", kInvalidAddress, kInvalidAddress, "'0x20000' is not hexadecimal"},
        {" 200000", kInvalidAddress, kInvalidAddress, "not hexadecimal"},
        {"200000 ", kInvalidAddress, kInvalidAddress, "not hexadecimal"},
        {"", kInvalidAddress, kInvalidAddress, "empty"},
        {"xyz", kInvalidAddress, kInvalidAddress, "'xyz' is not hexadecimal"},
        {"123", kInvalidAddress, 0x123, "not on a 128 KiB sector boundary"},
        {"FFFFFFFF", kInvalidAddress, kInvalidAddress, "above the NOR flash"},
        {"２００００", kInvalidAddress, kInvalidAddress, "not hexadecimal"},  // full-width digits
    };
    for (const auto& c : cases) {
        const auto slot = ParseSlotAddress(c.text);
        EXPECT_EQ(slot.value_or(kInvalidAddress), c.slot) << '"' << c.text << '"';
        EXPECT_EQ(ParseHexAddress(c.text).value_or(kInvalidAddress), c.overlap)
            << '"' << c.text << '"';
        // An empty expected reason is found in any text, so for accepted addresses it is the last
        // check of the loop that demands an empty reason.
        EXPECT_NE(slot.reason().find(c.why), std::string::npos)
            << '"' << c.text << "\": " << slot.reason();
        EXPECT_EQ(slot.ok(), slot.reason().empty()) << "a reason with every failure, and only then";
    }
}

TEST(AddressParsing, HexToUInt32StopsAtTheFirstNonDigit) {
    // Starting from 7 shows that empty text really stores 0.
    std::uint32_t value = 7;
    EXPECT_EQ(HexToUInt32("", value), 0);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(HexToUInt32("aBc9", value), 0);
    EXPECT_EQ(value, 0xABC9u);
    EXPECT_EQ(HexToUInt32("12g4", value), -1);
    EXPECT_EQ(value, 0xABC9u) << "left alone on failure";
    // Each digit shifts the value by 4 bits, so the leading 1 of nine digits leaves the 32 bits.
    // ParseHexAddress refuses the same text.
    EXPECT_EQ(HexToUInt32("123456789", value), 0) << "higher digits shift out";
    EXPECT_EQ(value, 0x23456789u);
}

TEST(ImageFileCheck, FilesMustBeNonEmptyAndFitBelowTheEndOfTheFlash) {
    test::TempDir dir;
    const auto sized = [&](const char* name, std::uintmax_t size) {
        const auto path = dir / name;
        // resize_file needs an existing file, so an empty one is made first and then extended.
        test::WriteText(path, "");
        std::filesystem::resize_file(path, size);
        return path.string();
    };
    const std::string sector = sized("sector.bin", 0x20000);
    const std::string sectorPlus = sized("sector1.bin", 0x20001);
    const std::string whole = sized("whole.bin", 0x4000000);
    const std::string empty = sized("empty.bin", 0);
    // The size, or -1 for a file refused.
    const auto size = [](const std::string& path, std::uint32_t address) -> std::int64_t {
        const auto checked = CheckImageFile(path, address);
        return checked ? std::int64_t{*checked} : -1;
    };
    // 0x3FE0000 + 0x20000 is exactly 0x4000000, the end of the flash, and is accepted; one byte
    // more is not.
    EXPECT_EQ(size(sector, 0x3FE0000), 0x20000);
    EXPECT_EQ(size(sectorPlus, 0x3FE0000), -1);
    EXPECT_EQ(size(whole, 0), 0x4000000);
    EXPECT_EQ(size(whole, 0x20000), -1);
    EXPECT_EQ(size(empty, 0), -1);
    EXPECT_EQ(size((dir / "missing.bin").string(), 0), -1);
    EXPECT_EQ(size("", 0), -1);
    EXPECT_EQ(size(dir.path().string(), 0), -1) << "a folder";
    // Cut to 32 bits this size would be 16 and would fit.
    const std::string huge = sized("huge.bin", 0x100000000ULL + 16);
    EXPECT_EQ(size(huge, 0), -1) << "4 GiB and more is compared whole";
}

}  // namespace
}  // namespace veldmark
