/*
 * Checks the byte sum of a SYS file block and the 12-bit check value made from it, with small sums
 * worked out by hand and a block large enough to make the sums wrap.
 */
#include "flash/SysFileFormat.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace veldmark::sysformat {
namespace {

TEST(SumBlockBytes, AddsEvenAndOddPlacesAndTheLastOddByte) {
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(SumBlockBytes(abc, 3), 294);
    // 97 + 98 + 99 = 294, and 0xFFF - 294 = 3801, which is 0xED9.
    EXPECT_EQ(BlockCheck(294), 0xED9);
    EXPECT_EQ(SumBlockBytes(abc, 1), 'a');
    EXPECT_EQ(SumBlockBytes(abc, 0), 0);
    EXPECT_EQ(SumBlockBytes(abc, -5), 0);
}

TEST(SumBlockBytes, WrappingSumsKeepTheLow12BitsOfThePlainSum) {
    // Over 0x20001 bytes near 0xFF each 16-bit sum wraps many times.
    std::vector<std::uint8_t> block(0x20001);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(0xFF - i % 7);
    }
    const auto n = static_cast<std::int32_t>(block.size());
    const std::uint64_t plain = std::accumulate(block.begin(), block.end(), std::uint64_t{0});
    const std::int32_t sum = SumBlockBytes(block.data(), n);
    // The bound is two 16-bit sums, for even and odd places, plus one last odd byte. Each wrap
    // drops 65536, a multiple of 4096, so the low 12 bits stay right.
    EXPECT_LE(sum, 2 * 65535 + 255);
    EXPECT_EQ(static_cast<std::uint64_t>(sum) & 0xFFF, plain & 0xFFF);
}

}  // namespace
}  // namespace veldmark::sysformat
