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

#include "device/BoardLayout.h"
#include "device/FlashGeometry.h"
#include "device/sim/BenchFolder.h"
#include "flash/SystemData.h"
#include "platform/Paths.h"
#include "tools/tq5bench/Commands.h"
#include "tools/tq5bench/SysChain.h"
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

// "0x", eight digits and the NUL need 11 of the 16 bytes, so no value is cut; 0xfc00 comes out as
// 0x0000fc00.
std::string Hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIx32, value);
    return text;
}

// A range of a flash image file; nothing when the range lies outside it.
std::optional<std::vector<std::uint8_t>> ReadImage(const fs::path& image, std::uint64_t address,
                                                   std::uint64_t length, std::uint64_t size) {
    // Testing address first keeps the unsigned subtraction from wrapping, and comparing length
    // with the room left avoids address + length, which could overflow for a huge typed number.
    // With size 0x200000 and address 0x1fff00, a length of 0x100 is taken and 0x101 refused. The
    // test also bounds the allocations below by the flash's size.
    if (address > size || length > size - address) {
        return std::nullopt;
    }
    // A flash whose image the bench has not made yet (at the board's first call to it) is as
    // the bench will make it: erased.
    if (std::error_code error; !fs::exists(image, error)) {
        return std::vector<std::uint8_t>(length, device::kErasedByte);
    }
    std::ifstream in(image, std::ios::binary);
    std::vector<std::uint8_t> bytes(length);
    in.seekg(static_cast<std::streamoff>(address));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
    // One test covers a failed open, a failed seek and a file too short for the range, since each
    // leaves the stream in a failed state.
    if (!in) {
        return std::nullopt;
    }
    return bytes;
}

// address is the flash position of bytes[0], so the left column shows places in the flash and not
// in the vector. Empty input prints nothing.
void HexDump(const std::vector<std::uint8_t>& bytes, std::uint64_t address) {
    for (std::size_t row = 0; row < bytes.size(); row += 16) {
        std::printf("%08" PRIx64 " ", address + row);
        std::string text;
        for (std::size_t i = row; i < row + 16; ++i) {
            if (i < bytes.size()) {
                std::printf(" %02x", bytes[i]);
                text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
            } else {
                // A missing byte takes the three columns of a printed one, which keeps the text of
                // a short last row aligned: 20 bytes give a second row of 4 values and 12 blanks.
                std::printf("   ");
            }
        }
        std::printf("  |%s|\n", text.c_str());
    }
}

// One place of the identity record. own: the board's own record, which a NOR copy is compared
// with; a NOR place holds a copy only when a job wrote one there, else erased bytes or whatever
// an image put there.
void ShowRecord(const char* place, const char* role,
                const std::optional<std::vector<std::uint8_t>>& bytes,
                const std::optional<std::vector<std::uint8_t>>& own = std::nullopt) {
    if (!bytes) {
        std::printf("%s: unreadable\n  %s\n", place, role);
        return;
    }
    // Erased bytes are sorted out before the checks, so that an empty place is reported as empty
    // and not as a record with an invalid serial number and MAC.
    if (std::all_of(bytes->begin(), bytes->end(),
                    [](std::uint8_t b) { return b == device::kErasedByte; })) {
        // The board's own record erased: a board new from assembly, with no identity yet.
        std::printf(
            own ? "%s: erased, no copy here\n  %s\n" : "%s: blank (erased, no identity)\n  %s\n",
            place, role);
        return;
    }
    Record record;
    // The array has a fixed size and the copy does not check it: bytes must hold no more than
    // kSystemDataSize bytes, which ShowBoard ensures by reading exactly that length.
    std::copy(bytes->begin(), bytes->end(), record.begin());
    const bool serialValid = CheckSerialNumber(record.data()) == 0;
    const bool macValid = CheckMacAddress(record.data()) == 0;
    // The comparison takes in the whole record, so a NOR copy with the same serial number and MAC
    // still counts as different when some other byte deviates. It is independent of the two
    // validity checks.
    const char* copy = !own             ? ""
                       : *bytes == *own ? ", the same as the SPI record"
                                        : ", NOT the SPI record (other bytes)";
    std::printf("%s: serial %s %s, MAC %s %s%s\n  %s\n", place, FormatSerial(record.data()).c_str(),
                serialValid ? "valid" : "INVALID", FormatMac(record.data()).c_str(),
                macValid ? "valid" : "INVALID", copy, role);
}

// Returns 0 when the chain decodes without a fault and, if a file was given, carries that file's
// bytes; otherwise 1. It stops at the first stage that fails, because the later ones build on its
// values.
int ShowSysChain(const fs::path& nor, const std::optional<fs::path>& against) {
    const SysChainReport report = DecodeSysChain([&](std::uint64_t address, std::uint64_t length) {
        return ReadImage(nor, address, length, device::kNorSize);
    });
    if (!report.found) {
        std::printf("SYS chain: %s\n", report.problem.c_str());
        return 1;
    }
    std::printf("SYS partition: start %s, block size %s, sector size %s\n",
                Hex32(report.start).c_str(), Hex32(report.blockSize).c_str(),
                Hex32(report.sectorSize).c_str());
    if (report.blocks == 0) {
        std::printf("SYS chain: %s\n", report.problem.c_str());
        return 1;
    }
    std::printf("SYS file: \"%s\", %u bytes, time %s, %" PRIu64 " blocks\n",
                report.fileName.c_str(), report.fileSize, FileTimeText(report.fileTime).c_str(),
                report.blocks);
    // Ten lines at most, so a wholly broken chain does not flood the output. The summary still
    // counts all faults, one at most per block: 12 bad blocks of 40 give 10 lines and then "28 of
    // 40".
    for (std::size_t i = 0; i < std::min<std::size_t>(report.faults.size(), 10); ++i) {
        const BlockFault& fault = report.faults[i];
        std::printf("  block %" PRIu64 " at %s: %s\n", fault.index, Hex32(fault.address).c_str(),
                    fault.what.c_str());
    }
    std::printf("SYS chain: %" PRIu64 " of %" PRIu64 " blocks sound\n",
                report.blocks - report.faults.size(), report.blocks);
    // The carried bytes lack those of faulty blocks, so a comparison after a fault would differ
    // just because of the gaps.
    if (!report.faults.empty()) {
        return 1;
    }
    if (against) {
        std::ifstream in(*against, std::ios::binary);
        const std::vector<std::uint8_t> expected{std::istreambuf_iterator<char>(in),
                                                 std::istreambuf_iterator<char>()};
        const bool same = expected == report.carried;
        std::printf("SYS chain: carried bytes %s %s\n", same ? "equal" : "DIFFER FROM",
                    against->string().c_str());
        return same ? 0 : 1;
    }
    return 0;
}

}  // namespace

// Reads all arguments before touching an image, then prints the identity places, the dumps in the
// order asked and last the chain. A dump or chain that fails turns the status to 1 without
// stopping the output that follows.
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
            // The value is stored through a conditional that picks one of two paths.
            // against.emplace() runs just for --against, so without that option against stays
            // empty and ShowSysChain skips the comparison.
            if (i + 1 >= args.size()) {
                return UsageError("'" + arg + "' needs a value");
            }
            (arg == "--bench" ? bench : against.emplace()) = platform::PathFromUtf8(args[++i]);
        } else if (arg == "--nor" || arg == "--spi") {
            Range range{arg == "--nor", 0, 0};
            // The count is tested first, which keeps both reads inside args. For "1 --nor
            // 0x70000", i is 1 and i + 2 equals the size 3, so a usage error follows.
            if (i + 2 >= args.size() || !ParseNumber(args[i + 1], range.address) ||
                !ParseNumber(args[i + 2], range.length)) {
                return UsageError("'" + arg + "' takes an address and a length");
            }
            i += 2;
            dumps.push_back(range);
        } else if (!board && (board = sim::ParseBoardNumber(arg))) {
        } else {
            // The branch above has no body because its condition already stores the board. What
            // ends up here is an unknown option, a second board number or text that is no board
            // number.
            return UsageError("unexpected '" + arg + "' (see 'tq5bench show --help')");
        }
    }
    if (!board) {
        return UsageError("which board? (see 'tq5bench show --help')");
    }
    const fs::path folder = sim::BoardFolder(bench, *board);
    const fs::path nor = folder / sim::kNorImageName;
    const fs::path spi = folder / sim::kSpiImageName;
    std::error_code error;
    // The SPI image decides whether the board exists. The NOR image may still be missing, and
    // ReadImage then supplies erased bytes.
    if (!fs::exists(spi, error)) {
        return Fail("board " + std::to_string(*board) + " has no flash images in " +
                    platform::Utf8FromPath(folder));
    }
    std::printf("board %d (%s)\n", *board, platform::Utf8FromPath(folder).c_str());
    if (!fs::exists(nor, error)) {
        std::printf("NOR flash: no image yet (made at the board's first NOR call): erased\n");
    }
    const auto own =
        ReadImage(spi, layout::kSpiSystemDataAddress, layout::kSystemDataSize, device::kSpiSize);
    ShowRecord("identity SPI 0x0000fc00",
               "the board's own record: every job reads it first and never changes it", own);
    ShowRecord(
        "identity NOR 0x017ffc00 (Linux)",
        "the image job's copy, written with \"システムデータ設定\" and read back at the job's end",
        ReadImage(nor, layout::kLinuxSystemDataAddress, layout::kSystemDataSize, device::kNorSize),
        own);
    ShowRecord(
        "identity NOR 0x00000c00 (legacy)",
        "the SDK restore job's copy, for the SDK's own software; the image job never "
        "reads it (an image in slot 1 covers it)",
        ReadImage(nor, layout::kLegacySystemDataAddress, layout::kSystemDataSize, device::kNorSize),
        own);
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
