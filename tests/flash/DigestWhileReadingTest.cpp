// A file hashed while it is read: the digest of the bytes read, whatever their number against
// the pieces they are read in; a read that fails gives up the digest and leaves nothing running.
#include "flash/DigestWhileReading.h"

#include <gtest/gtest.h>

#include <vector>

#include "flash/Sha256.h"
#include "tests/support/TempDir.h"

namespace veldmark {
namespace {

std::vector<std::uint8_t> Bytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 4093);
    }
    return bytes;
}

TEST(DigestWhileReading, IsTheDigestOfTheBytesReadInAnyNumberOfPieces) {
    const test::TempDir dir;
    // Nothing, less than a piece, one piece exactly, and pieces with a short last one.
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{3}, std::size_t{2} << 20, (std::size_t{5} << 20) + 3}) {
        SCOPED_TRACE(size);
        const std::vector<std::uint8_t> bytes = Bytes(size);
        test::WriteBytes(dir / "image.bin", bytes);
        std::vector<std::uint8_t> buffer(size + 1);
        DigestWhileReading digest(buffer.data());
        ASSERT_TRUE(ReadFileHashing((dir / "image.bin").string(), buffer.data(),
                                    static_cast<std::uint32_t>(size), &digest));
        EXPECT_EQ(digest.Finish(size).get(), Sha256Hex(bytes.data(), size));
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), buffer.begin()));
    }
}

TEST(DigestWhileReading, AFileShorterThanAskedOrMissingFailsAndIsGivenUp) {
    const test::TempDir dir;
    test::WriteBytes(dir / "short.bin", Bytes((std::size_t{3} << 20) - 1));
    for (const char* name : {"short.bin", "missing.bin"}) {
        SCOPED_TRACE(name);
        std::vector<std::uint8_t> buffer(std::size_t{3} << 20);
        {
            // Given up when it goes, with its thread ended before the buffer is.
            DigestWhileReading digest(buffer.data());
            EXPECT_FALSE(ReadFileHashing((dir / name).string(), buffer.data(),
                                         static_cast<std::uint32_t>(buffer.size()), &digest));
        }
        buffer.clear();
    }
}

}  // namespace
}  // namespace veldmark
