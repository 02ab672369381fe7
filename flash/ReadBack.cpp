/*
 * Reads flash ranges back piece by piece and compares them with the bytes that should be there.
 * Both comparisons run through one loop, Holds, which is handed the read call of its flash and
 * keeps only one piece in memory. ReadNor is the NOR side's read call and also works alone to fill
 * a buffer. A difference leaves its address in the job's outcome; a failed read leaves that field
 * as it was.
 */
#include "flash/ReadBack.h"

#include <algorithm>
#include <array>
#include <vector>

#include "device/FlashGeometry.h"

namespace veldmark {

namespace {

constexpr std::uint32_t kPiece = device::kNorProgramChunk;

// Reads each piece with read and compares it: false at the first difference or failed read.
template <typename Read>
bool Holds(JobContext& context, std::uint32_t address, const std::uint8_t* expected,
           std::uint32_t length, Read read) {
    std::array<std::uint8_t, kPiece> back{};
    for (std::uint32_t done = 0; done < length; done += kPiece) {
        const std::uint32_t n = std::min(kPiece, length - done);
        if (!read(address + done, back.data(), n)) {
            return false;
        }
        // The distance from the start of the piece gives the address: with done at 0x10000 and the
        // sixth byte of the piece wrong, it is address + 0x10005.
        const auto [want, got] = std::mismatch(expected + done, expected + done + n, back.data());
        if (want != expected + done + n) {
            context.outcome.firstDifference =
                address + done + static_cast<std::uint32_t>(want - (expected + done));
            return false;
        }
    }
    return true;
}

}  // namespace

bool ReadNor(JobContext& context, std::uint32_t address, std::uint8_t* out, std::uint32_t length) {
    for (std::uint32_t done = 0; done < length; done += kPiece) {
        const std::uint32_t n = std::min(kPiece, length - done);
        // Rounded up: 5 bytes become 3 words. The sixth byte must not go to out, which may end at
        // the fifth.
        const std::uint32_t words = (n + 1) / device::kNorWordSize;
        // The flash is read in whole words: an odd piece reads one byte more, not kept.
        std::vector<std::uint8_t> odd(n % device::kNorWordSize != 0 ? n + 1 : 0);
        std::uint8_t* into = odd.empty() ? out + done : odd.data();
        if (context.device.fmReadDataBuffer(context.job.deviceHandle, into, address + done,
                                            words) != 0) {
            return false;
        }
        // An even piece was read straight into out, so the count is 0 and nothing is copied onto
        // itself.
        std::copy_n(into, odd.empty() ? 0 : n, out + done);
    }
    return true;
}

bool NorHolds(JobContext& context, std::uint32_t address, const std::uint8_t* expected,
              std::uint32_t length) {
    return Holds(context, address, expected, length,
                 [&](std::uint32_t at, std::uint8_t* out, std::uint32_t n) {
                     return ReadNor(context, at, out, n);
                 });
}

bool SpiHolds(JobContext& context, std::uint32_t address, const std::uint8_t* expected,
              std::uint32_t length) {
    return Holds(context, address, expected, length,
                 [&](std::uint32_t at, std::uint8_t* out, std::uint32_t n) {
                     return context.device.SPIFLASH_read_data(context.job.deviceHandle, at, out,
                                                              n) == 0;
                 });
}

// A length of 0 counts as blank.
bool IsBlank(const std::uint8_t* bytes, std::size_t length) {
    return std::all_of(bytes, bytes + length,
                       [](std::uint8_t b) { return b == device::kErasedByte; });
}

}  // namespace veldmark
