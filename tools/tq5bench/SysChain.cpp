/*
 * Turns raw NOR flash into a report on the SYS file, reading through a function the caller
 * supplies. The partition record gives start and block size, the header in block 0 gives the
 * file's size, name and time, and from the size follows how many blocks to visit. Each block is
 * then checked against the header its position demands; sound ones add their data to the carried
 * bytes, others become faults. Problems are returned in the report, so callers look at found and
 * blocks before using the rest.
 */
#include "tools/tq5bench/SysChain.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <iterator>

#include "device/BoardLayout.h"
#include "device/FlashGeometry.h"
#include "flash/SysFileFormat.h"
#include "job/PartitionInfo.h"
#include "platform/ByteOrder.h"
#include "platform/UtcTime.h"

namespace veldmark::bench {

namespace {

std::uint16_t Word(const std::vector<std::uint8_t>& block, std::uint32_t offset) {
    return platform::LoadLe16(block.data() + offset);
}

std::uint32_t Dword(const std::vector<std::uint8_t>& block, std::uint32_t offset) {
    return platform::LoadLe32(block.data() + offset);
}

// A block's header words and check; empty when it is sound.
std::string BlockFaultOf(std::vector<std::uint8_t> block, std::uint64_t k) {
    using namespace sysformat;
    // The header's index fields are 16 bits wide, so the expected values wrap with them: block
    // 65536 must carry index 0.
    const auto index = static_cast<std::uint16_t>(k);
    if (Word(block, kBlockIndexOffset) != index) {
        return "blockIndex " + std::to_string(Word(block, kBlockIndexOffset));
    }
    const std::uint16_t prev = k == 0 ? kNoPreviousBlock : static_cast<std::uint16_t>(k - 1);
    if (Word(block, kPrevIndexOffset) != prev) {
        return "prevIndex " + std::to_string(Word(block, kPrevIndexOffset));
    }
    // The last block is no exception: in a chain of 3, block 2 must name 3 as the next.
    if (Word(block, kNextIndexOffset) != static_cast<std::uint16_t>(k + 1)) {
        return "nextIndex " + std::to_string(Word(block, kNextIndexOffset));
    }
    for (std::size_t i = 0; i < std::size(kFixedWordOffsets); ++i) {
        if (Word(block, kFixedWordOffsets[i]) != kFixedWordValues[i]) {
            return "fixed word at " + std::to_string(kFixedWordOffsets[i]);
        }
    }
    // The check covers the block with its own field zeroed, so the stored value is taken out
    // first. block is a copy, and the caller's bytes stay whole for the carried data.
    const std::uint16_t stored = Word(block, kCheckOffset);
    block[kCheckOffset] = block[kCheckOffset + 1] = 0;
    const std::uint16_t expected =
        BlockCheck(SumBlockBytes(block.data(), static_cast<std::int32_t>(block.size())));
    if (stored != expected) {
        char text[64];
        std::snprintf(text, sizeof text, "check 0x%03x, expected 0x%03x", stored, expected);
        return text;
    }
    return {};
}

}  // namespace

std::string FileTimeText(std::uint64_t ticks) {
    constexpr std::uint64_t kTicksPerSecond = 10'000'000;
    constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;
    using namespace std::chrono;
    // The division drops fractions of a second, and the signed subtraction lets times before 1970
    // go negative. 116444736000000000 ticks give 0, which is 1970-01-01 00:00:00.
    const sys_seconds when{
        seconds(static_cast<std::int64_t>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970)};
    return platform::UtcText(when, platform::kReadableTime);
}

SysChainReport DecodeSysChain(const NorReader& read) {
    using namespace sysformat;
    SysChainReport report;
    const auto record = read(layout::kPartitionInfoAddress, layout::kPartitionInfoSize);
    PartitionInfo info;
    if (record && record->size() == info.bytes.size()) {
        std::copy(record->begin(), record->end(), info.bytes.begin());
    }
    if (!record || !info.IsSystemPartition()) {
        report.problem = "no \"sys\" partition record";
        return report;
    }
    report.start = info.start();
    report.blockSize = info.blockSize();
    report.sectorSize = info.sectorSize();
    const std::uint64_t start = report.start;
    const std::uint64_t blockSize = report.blockSize;
    // A block no larger than the file header would make firstData below zero or wrap. start is
    // tested before it is subtracted for the same reason.
    if (blockSize <= kFileHeaderSize || blockSize % 2 != 0 || start >= device::kNorSize ||
        blockSize > device::kNorSize - start) {
        report.problem = "the partition record cannot describe a block chain";
        return report;
    }
    report.found = true;
    const auto first = read(start, blockSize);
    if (!first || first->size() != blockSize ||
        std::all_of(first->begin(), first->end(), [](std::uint8_t b) { return b == 0xFF; })) {
        report.problem = "block 0 is erased: no SYS file written";
        return report;
    }
    report.fileSize = Dword(*first, kFileSizeOffset);
    const auto* name = reinterpret_cast<const char*>(first->data() + kFileNameOffset);
    // A name that fills its field has no NUL; the search then ends at the field's size.
    report.fileName.assign(name, std::find(name, name + kFileNameSize, '\0'));
    for (std::uint32_t i = 0; i < kFileTimeSize; ++i) {
        report.fileTime |= static_cast<std::uint64_t>((*first)[kFileTimeOffset + i]) << (8 * i);
    }
    const std::uint64_t firstData = blockSize - kFileHeaderSize;
    const std::uint64_t laterData = blockSize - kBlockHeaderSize;
    // Rounds up, and an empty file still takes one block. If firstData were 900 and laterData
    // 1000, 2900 bytes would need 1 + 2999 / 1000 = 3 blocks and 2901 bytes 4.
    report.blocks = report.fileSize <= firstData
                        ? 1
                        : 1 + (report.fileSize - firstData + laterData - 1) / laterData;
    if (report.blocks * blockSize > device::kNorSize - start) {
        report.problem =
            std::to_string(report.blocks) + " blocks would run past the end of the flash";
        report.blocks = 0;
        return report;
    }
    // Addresses come from k and not from nextIndex, so a damaged header does not keep the later
    // blocks from being checked.
    for (std::uint64_t k = 0; k < report.blocks; ++k) {
        const std::uint64_t address = start + k * blockSize;
        const auto block = read(address, blockSize);
        const std::string fault =
            block && block->size() == blockSize ? BlockFaultOf(*block, k) : "unreadable";
        if (!fault.empty()) {
            report.faults.push_back({k, static_cast<std::uint32_t>(address), fault});
            continue;
        }
        const std::uint64_t dataOffset = k == 0 ? kFileHeaderSize : kBlockHeaderSize;
        // File bytes held by the earlier blocks, faulty ones included. In the example with 2901
        // bytes, block 3 has 2900 before it and takes 1.
        const std::uint64_t before = k == 0 ? 0 : firstData + (k - 1) * laterData;
        const std::uint64_t remaining = report.fileSize > before ? report.fileSize - before : 0;
        const std::uint64_t take = std::min(blockSize - dataOffset, remaining);
        report.carried.insert(report.carried.end(), block->begin() + static_cast<long>(dataOffset),
                              block->begin() + static_cast<long>(dataOffset + take));
    }
    return report;
}

}  // namespace veldmark::bench
