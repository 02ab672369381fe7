// tq5bench sdk: a demo SDK folder with the four files the program takes from it, and the
// registry file that names the folder.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "device/BoardLayout.h"
#include "job/PartitionInfo.h"
#include "job/SdkFiles.h"
#include "platform/ByteOrder.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "tools/tq5bench/Commands.h"

namespace veldmark::bench {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSdkUsage = R"(Usage: tq5bench sdk --sdk DIR [--registry FILE]

Makes a demo SDK in DIR (created when missing) and the registry file naming it:
  tq5boot.rom     512 KiB, board type 0x200, the "sys" partition record at 0x70000
                  (start 0x100000, block size 0x800, sector size 0x20000)
  tq5core.sys     1.5 MiB, board type 0x200
  tq5spiboot.bin  24 KiB (below 0xF000, clear of the identity record)
  tq5boot2.bin    192 KiB (0x30000)
The registry file (default: $VELDMARK_REGISTRY, else /etc/veldmark/registry.reg) gets the
keys HKEY_LOCAL_MACHINE\SOFTWARE\OSPRELL\QM480SYS\DRV ("Product"="Tq515") and ...\DRV\Tq515
("Path" = DIR with a trailing separator).
)";

// The usage text above states these sizes and the partition's start, block size and sector size,
// so a change here needs the same change there.
constexpr std::uint32_t kRomSize = 0x80000;
constexpr std::uint32_t kSysSize = 0x180000;
constexpr std::uint32_t kSpiBootSize = 0x6000;
constexpr std::uint32_t kBoot2Size = 0x30000;
constexpr std::uint32_t kSysPartitionStart = 0x100000;
// The length is 128 times the sector size and the start is 8 times it, so both fall on sector
// boundaries.
constexpr std::uint32_t kSysPartitionLength = 0x1000000;
constexpr std::uint32_t kSysBlockSize = 0x800;
constexpr std::uint32_t kSysSectorSize = 0x20000;

// Bytes that look like code: repeatable, different for each file, never a long run of 0xFF.
std::vector<std::uint8_t> Payload(std::uint32_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = seed;
    for (std::uint8_t& b : bytes) {
        // A linear congruential step that relies on unsigned arithmetic wrapping at 32 bits. The
        // top byte is taken because the low bits of such a generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

// Reads exactly 8 bytes of magic: the callers' seven letters and the terminating zero. It
// overwrites the start of the payload, so it has to run after Payload, and header bytes that are
// not set stay zero.
void PutHeader(std::vector<std::uint8_t>& bytes, const char magic[8]) {
    std::fill_n(bytes.begin(), sdk::kFileHeaderSize, 0x00);
    std::copy_n(magic, 8, bytes.begin());
    platform::StoreLe32(bytes.data() + sdk::kBoardTypeOffset, sdk::kBoardType);
}

// Built in layers, each over the one before: payload, header, erased areas, then the partition
// record. Filling the erased areas last would wipe the record.
std::vector<std::uint8_t> MakeRom() {
    std::vector<std::uint8_t> rom = Payload(kRomSize, 0x524f4d31);
    PutHeader(rom, "TQ5BOOT");
    // Left erased where the legacy layout keeps the board's identity record.
    std::fill_n(rom.begin() + layout::kLegacySystemDataAddress, layout::kSystemDataSize, 0xFF);
    // The partition table's sector: erased but for the system partition's record.
    std::fill(rom.begin() + layout::kPartitionInfoAddress, rom.end(), 0xFF);
    PartitionInfo info;
    // Eight letters fill the field, so the terminating zero is not copied.
    std::copy_n("PARTINFO", 8, info.bytes.begin());
    // Offsets count from the start of the record, not of the ROM. The values are stored
    // little-endian whatever the host's byte order.
    auto put = [&](std::uint32_t offset, std::uint32_t value) {
        platform::StoreLe32(info.bytes.data() + offset, value);
    };
    put(PartitionInfo::kStartOffset, kSysPartitionStart);
    put(PartitionInfo::kStartOffset + 4, kSysPartitionLength);
    put(PartitionInfo::kSectorSizeOffset, kSysSectorSize);
    put(PartitionInfo::kBlockSizeOffset, kSysBlockSize);
    std::copy(PartitionInfo::kSystemPartitionName.begin(),
              PartitionInfo::kSystemPartitionName.end(),
              info.bytes.begin() + PartitionInfo::kNameOffset);
    std::copy(info.bytes.begin(), info.bytes.end(), rom.begin() + layout::kPartitionInfoAddress);
    return rom;
}

std::vector<std::uint8_t> MakeSys() {
    std::vector<std::uint8_t> sys = Payload(kSysSize, 0x53595331);
    PutHeader(sys, "TQ5CORE");
    return sys;
}

// Closing before the test brings out errors that appear only when buffered bytes are written. A
// failed open gives false as well, and an existing file is replaced.
bool WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

// The files are written before the registry, so a failed write ends the command before the
// registry is changed to name the folder. Existing SDK files are overwritten here; CreateDemo does
// its own check before calling.
int CreateDemoSdk(const Arguments& args) {
    if (IsHelp(args)) {
        std::cout << kSdkUsage;
        return 0;
    }
    fs::path sdk;
    // The default location, which --registry replaces below.
    fs::path registry = platform::PathFromUtf8(platform::RegistryFilePath());
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--sdk" && args[i] != "--registry") {
            return UsageError("unknown option '" + args[i] + "' (see 'tq5bench sdk --help')");
        }
        if (i + 1 >= args.size()) {
            return UsageError("'" + args[i] + "' needs a value (see 'tq5bench sdk --help')");
        }
        if (args[i] == "--sdk") {
            sdk = platform::PathFromUtf8(args[++i]);
        } else {
            registry = platform::PathFromUtf8(args[++i]);
        }
    }
    // Covers both a missing --sdk and one given an empty value.
    if (sdk.empty()) {
        return UsageError("--sdk DIR is needed (see 'tq5bench sdk --help')");
    }
    std::error_code error;
    // The registry must name the folder in a form that does not depend on the current directory.
    sdk = fs::absolute(sdk, error);
    fs::create_directories(sdk, error);
    if (error) {
        return Fail(platform::Utf8FromPath(sdk) + ": " + error.message());
    }
    // The contents of the four files, about 2.2 MiB together, are built in memory before the first
    // write. The two SPI boot files are bare payload without a header, and each has its own seed
    // so that they differ.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } files[] = {
        {sdk::kRomFileName, MakeRom()},
        {sdk::kSysFileName, MakeSys()},
        {sdk::kSpiBootFileName, Payload(kSpiBootSize, 0x53504931)},
        {sdk::kSpiBoot2FileName, Payload(kBoot2Size, 0x53504932)},
    };
    for (const auto& file : files) {
        if (!WriteFile(sdk / file.name, file.bytes)) {
            return Fail("cannot write " + platform::Utf8FromPath(sdk / file.name));
        }
        std::cout << platform::Utf8FromPath(sdk / file.name) << ": " << file.bytes.size()
                  << " bytes\n";
    }
    std::string path = platform::Utf8FromPath(sdk);
    // Added only when absent: /tmp/sdk becomes /tmp/sdk/, while a path given with the separator
    // stays as it is. The path is absolute, so it has a last character to look at. SdkRecorded
    // compares against this form.
    if (path.back() != platform::kPathSeparator) {
        path += platform::kPathSeparator;
    }
    const auto stored =
        platform::StoreRegistryStrings(platform::RegistryRoot::LocalMachine,
                                       {{sdk::kProductKey, sdk::kProductValue, sdk::kProductName},
                                        {sdk::kPathKey, sdk::kPathValue, path}},
                                       platform::Utf8FromPath(registry));
    if (!stored) {
        return Fail(stored.reason());
    }
    std::cout << *stored << ": names the SDK folder " << path << '\n';
    return 0;
}

}  // namespace veldmark::bench
