// The bench tool's reading of a partition record and a SYS block chain on any flash contents:
// the first 88 bytes are the record at 0x70000, the rest the flash from the partition's start
// (0xFF beyond). No crash, no read outside the flash, and what is carried fits the file's size.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "device/FlashGeometry.h"
#include "tools/tq5bench/SysChain.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kRecord = 88;
    if (size < kRecord) {
        return 0;
    }
    std::uint64_t start = 0;
    for (int i = 0; i < 4; ++i) {
        start |= static_cast<std::uint64_t>(data[16 + i]) << (8 * i);
    }
    const auto read = [&](std::uint64_t address,
                          std::uint64_t length) -> std::optional<std::vector<std::uint8_t>> {
        if (address > veldmark::device::kNorSize || length > veldmark::device::kNorSize - address) {
            __builtin_trap();  // the decoder asked for bytes outside the flash
        }
        std::vector<std::uint8_t> bytes(length, 0xFF);
        if (address == 0x70000 && length == kRecord) {
            std::copy(data, data + kRecord, bytes.begin());
            return bytes;
        }
        for (std::uint64_t i = 0; i < length; ++i) {
            const std::uint64_t at = address + i;
            if (at >= start && at - start < size - kRecord) {
                bytes[i] = data[kRecord + (at - start)];
            }
        }
        return bytes;
    };
    const auto report = veldmark::bench::DecodeSysChain(read);
    if (report.carried.size() > report.fileSize) {
        __builtin_trap();
    }
    return 0;
}
