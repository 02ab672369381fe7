// tq5bench show: what a board's flash holds, as the program and the operator care about it.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <vector>

#include "device/FlashGeometry.h"
#include "device/sim/BenchFolder.h"
#include "flash/BoardLayout.h"
#include "flash/SysFileFormat.h"
#include "flash/SystemData.h"
#include "job/PartitionInfo.h"
#include "tools/tq5bench/Commands.h"
#include "tools/tq5bench/SystemDataRecord.h"

namespace veldmark::bench {

namespace fs = std::filesystem;

namespace {

constexpr const char* kShowUsage =
    R"(Usage: tq5bench show BOARD [--bench DIR] [--nor ADDR LEN] [--spi ADDR LEN]
                     [--sys] [--against FILE]

Shows board BOARD of the bench: its identity record at the three places (SPI 0xFC00,
NOR 0x17FFC00 for the Linux layout, NOR 0xC00 for the legacy layout) with serial number,
MAC address and whether each is valid. ADDR and LEN are decimal or 0x-hex.

  --nor ADDR LEN   also a hex dump of that NOR flash range
  --spi ADDR LEN   also a hex dump of that SPI flash range
  --sys            also the SYS file's block chain in the system partition, every block's
                   header and check verified
  --against FILE   with --sys: compare the bytes the chain carries with FILE
)";

std::string Hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIx32, value);
    return text;
}

// A range of a flash image file; nothing when the range lies outside it.
std::optional<std::vector<std::uint8_t>> ReadImage(const fs::path& image, std::uint64_t address,
                                                   std::uint64_t length, std::uint64_t size) {
    if (address > size || length > size - address) {
        return std::nullopt;
    }
    std::ifstream in(image, std::ios::binary);
    std::vector<std::uint8_t> bytes(length);
    in.seekg(static_cast<std::streamoff>(address));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
    if (!in) {
        return std::nullopt;
    }
    return bytes;
}

void HexDump(const std::vector<std::uint8_t>& bytes, std::uint64_t address) {
    for (std::size_t row = 0; row < bytes.size(); row += 16) {
        std::printf("%08" PRIx64 " ", address + row);
        std::string text;
        for (std::size_t i = row; i < row + 16; ++i) {
            if (i < bytes.size()) {
                std::printf(" %02x", bytes[i]);
                text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
            } else {
                std::printf("   ");
            }
        }
        std::printf("  |%s|\n", text.c_str());
    }
}

void ShowRecord(const char* place, const std::optional<std::vector<std::uint8_t>>& bytes) {
    if (!bytes) {
        std::printf("%-30s unreadable\n", place);
        return;
    }
    Record record;
    std::copy(bytes->begin(), bytes->end(), record.begin());
    const bool serialValid = CheckSerialNumber(record.data()) == 0;
    const bool macValid = CheckMacAddress(record.data()) == 0;
    std::printf("%-30s serial %s %s, MAC %s %s\n", place, FormatSerial(record).c_str(),
                serialValid ? "valid" : "INVALID", FormatMac(record).c_str(),
                macValid ? "valid" : "INVALID");
}

std::uint16_t Word(const std::vector<std::uint8_t>& block, std::uint32_t offset) {
    return static_cast<std::uint16_t>(block[offset] | block[offset + 1] << 8);
}

std::uint32_t Dword(const std::vector<std::uint8_t>& block, std::uint32_t offset) {
    return static_cast<std::uint32_t>(Word(block, offset)) |
           static_cast<std::uint32_t>(Word(block, offset + 2)) << 16;
}

std::string FileTimeText(const std::vector<std::uint8_t>& block) {
    std::uint64_t ticks = 0;
    for (std::uint32_t i = 0; i < sysformat::kFileTimeSize; ++i) {
        ticks |= static_cast<std::uint64_t>(block[sysformat::kFileTimeOffset + i]) << (8 * i);
    }
    constexpr std::uint64_t kTicksPerSecond = 10'000'000;
    constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;
    const std::time_t seconds = static_cast<std::time_t>(
        static_cast<std::int64_t>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970);
    std::tm calendar{};
    char text[32] = "?";
    if (gmtime_r(&seconds, &calendar) != nullptr) {
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &calendar);
    }
    return text;
}

// Checks one block's header words and check; an empty text when it is sound.
std::string BlockFault(std::vector<std::uint8_t> block, std::uint32_t k) {
    using namespace sysformat;
    const auto index = static_cast<std::uint16_t>(k);
    if (Word(block, kBlockIndexOffset) != index) {
        return "blockIndex " + std::to_string(Word(block, kBlockIndexOffset));
    }
    const std::uint16_t prev = k == 0 ? kNoPreviousBlock : static_cast<std::uint16_t>(k - 1);
    if (Word(block, kPrevIndexOffset) != prev) {
        return "prevIndex " + std::to_string(Word(block, kPrevIndexOffset));
    }
    if (Word(block, kNextIndexOffset) != static_cast<std::uint16_t>(k + 1)) {
        return "nextIndex " + std::to_string(Word(block, kNextIndexOffset));
    }
    for (std::size_t i = 0; i < std::size(kFixedWordOffsets); ++i) {
        if (Word(block, kFixedWordOffsets[i]) != kFixedWordValues[i]) {
            return "fixed word at " + std::to_string(kFixedWordOffsets[i]);
        }
    }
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

int ShowSysChain(const fs::path& nor, const std::optional<fs::path>& against) {
    using namespace sysformat;
    const auto recordBytes =
        ReadImage(nor, layout::kPartitionInfoAddress, layout::kPartitionInfoSize, device::kNorSize);
    PartitionInfo info;
    if (recordBytes) {
        std::copy(recordBytes->begin(), recordBytes->end(), info.bytes.begin());
    }
    if (!recordBytes || !info.IsSystemPartition()) {
        std::printf("SYS chain: no \"sys\" partition record at %s\n",
                    Hex32(layout::kPartitionInfoAddress).c_str());
        return 1;
    }
    const std::uint32_t start = info.start();
    const std::uint32_t blockSize = info.blockSize();
    std::printf("SYS partition: start %s, block size %s, sector size %s\n", Hex32(start).c_str(),
                Hex32(blockSize).c_str(), Hex32(info.sectorSize()).c_str());
    if (blockSize <= kFileHeaderSize || blockSize % 2 != 0 || start >= device::kNorSize ||
        blockSize > device::kNorSize - start) {
        std::printf("SYS chain: the partition record cannot describe a block chain\n");
        return 1;
    }
    const auto first = ReadImage(nor, start, blockSize, device::kNorSize);
    if (!first || std::all_of(first->begin(), first->end(), [](auto b) { return b == 0xFF; })) {
        std::printf("SYS chain: block 0 is erased: no SYS file written\n");
        return 1;
    }
    const std::uint32_t fileSize = Dword(*first, kFileSizeOffset);
    char name[kFileNameSize + 1] = {};
    std::copy_n(first->begin() + kFileNameOffset, kFileNameSize, name);
    const std::uint64_t firstData = blockSize - kFileHeaderSize;
    const std::uint64_t laterData = blockSize - kBlockHeaderSize;
    const std::uint64_t blocks =
        fileSize <= firstData ? 1 : 1 + (fileSize - firstData + laterData - 1) / laterData;
    std::printf("SYS file: \"%s\", %u bytes, time %s, %" PRIu64 " blocks\n", name, fileSize,
                FileTimeText(*first).c_str(), blocks);
    if (start + blocks * blockSize > device::kNorSize) {
        std::printf("SYS chain: %" PRIu64 " blocks would run past the end of the flash\n", blocks);
        return 1;
    }
    std::vector<std::uint8_t> carried;
    std::uint64_t faults = 0;
    for (std::uint64_t k = 0; k < blocks; ++k) {
        const auto block = ReadImage(nor, start + k * blockSize, blockSize, device::kNorSize);
        const std::string fault =
            block ? BlockFault(*block, static_cast<std::uint32_t>(k)) : "unreadable";
        if (!fault.empty()) {
            if (++faults <= 10) {
                std::printf("  block %" PRIu64 " at %s: %s\n", k,
                            Hex32(static_cast<std::uint32_t>(start + k * blockSize)).c_str(),
                            fault.c_str());
            }
            continue;
        }
        const std::uint32_t dataOffset = k == 0 ? kFileHeaderSize : kBlockHeaderSize;
        const std::uint64_t take =
            std::min<std::uint64_t>(blockSize - dataOffset, fileSize - carried.size());
        carried.insert(carried.end(), block->begin() + dataOffset,
                       block->begin() + dataOffset + static_cast<std::ptrdiff_t>(take));
    }
    std::printf("SYS chain: %" PRIu64 " of %" PRIu64 " blocks sound\n", blocks - faults, blocks);
    if (faults != 0) {
        return 1;
    }
    if (against) {
        std::ifstream in(*against, std::ios::binary);
        const std::vector<std::uint8_t> expected{std::istreambuf_iterator<char>(in),
                                                 std::istreambuf_iterator<char>()};
        const bool same = in.good() || in.eof() ? expected == carried : false;
        std::printf("SYS chain: carried bytes %s %s\n", same ? "equal" : "DIFFER FROM",
                    against->string().c_str());
        return same ? 0 : 1;
    }
    return 0;
}

}  // namespace

int ShowBoard(const Arguments& args) {
    if (IsHelp(args)) {
        std::cout << kShowUsage;
        return 0;
    }
    fs::path bench = sim::BenchFolder();
    std::optional<std::int32_t> board;
    struct Range {
        bool nor;
        unsigned long long address, length;
    };
    std::vector<Range> dumps;
    bool sys = false;
    std::optional<fs::path> against;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--sys") {
            sys = true;
        } else if (arg == "--bench" || arg == "--against") {
            if (i + 1 >= args.size()) {
                return Fail("'" + arg + "' needs a value");
            }
            (arg == "--bench" ? bench : against.emplace()) = args[++i];
        } else if (arg == "--nor" || arg == "--spi") {
            Range range{arg == "--nor", 0, 0};
            if (i + 2 >= args.size() || !ParseNumber(args[i + 1], range.address) ||
                !ParseNumber(args[i + 2], range.length)) {
                return Fail("'" + arg + "' takes an address and a length");
            }
            i += 2;
            dumps.push_back(range);
        } else if (!board && (board = sim::ParseBoardNumber(arg))) {
        } else {
            return Fail("unexpected '" + arg + "' (see 'tq5bench show --help')");
        }
    }
    if (!board) {
        return Fail("which board? (see 'tq5bench show --help')");
    }
    const fs::path folder = sim::BoardFolder(bench, *board);
    const fs::path nor = folder / sim::kNorImageName;
    const fs::path spi = folder / sim::kSpiImageName;
    std::error_code error;
    if (!fs::exists(nor, error) || !fs::exists(spi, error)) {
        return Fail("board " + std::to_string(*board) + " has no flash images in " +
                    folder.string());
    }
    std::printf("board %d (%s)\n", *board, folder.string().c_str());
    ShowRecord("identity SPI 0x0000fc00:", ReadImage(spi, layout::kSpiSystemDataAddress,
                                                     layout::kSystemDataSize, device::kSpiSize));
    ShowRecord(
        "identity NOR 0x017ffc00 (Linux):",
        ReadImage(nor, layout::kLinuxSystemDataAddress, layout::kSystemDataSize, device::kNorSize));
    ShowRecord("identity NOR 0x00000c00 (legacy):",
               ReadImage(nor, layout::kLegacySystemDataAddress, layout::kSystemDataSize,
                         device::kNorSize));
    int result = 0;
    for (const Range& range : dumps) {
        const auto bytes = ReadImage(range.nor ? nor : spi, range.address, range.length,
                                     range.nor ? device::kNorSize : device::kSpiSize);
        std::printf("%s %s, %llu bytes:\n", range.nor ? "NOR" : "SPI",
                    Hex32(static_cast<std::uint32_t>(range.address)).c_str(), range.length);
        if (!bytes) {
            std::printf("  outside the flash\n");
            result = 1;
            continue;
        }
        HexDump(*bytes, range.address);
    }
    if (sys && ShowSysChain(nor, against) != 0) {
        result = 1;
    }
    return result;
}

}  // namespace veldmark::bench
