// The 88-byte partition record at NOR 0x70000 that locates the system partition.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "device/BoardLayout.h"
#include "platform/ByteOrder.h"

namespace veldmark {

struct PartitionInfo {
    static constexpr std::uint32_t kStartOffset = 16;
    static constexpr std::uint32_t kSectorSizeOffset = 24;
    static constexpr std::uint32_t kBlockSizeOffset = 28;
    static constexpr std::uint32_t kNameOffset = 72;
    static constexpr std::uint32_t kNameSize = 16;
    static constexpr std::string_view kSystemPartitionName = "sys";

    std::array<std::uint8_t, layout::kPartitionInfoSize> bytes{};

    std::uint32_t start() const { return Field(kStartOffset); }
    std::uint32_t sectorSize() const { return Field(kSectorSizeOffset); }
    std::uint32_t blockSize() const { return Field(kBlockSizeOffset); }
    // The name up to its NUL (or its 16 bytes when it has none).
    std::string_view name() const {
        const auto* first = reinterpret_cast<const char*>(bytes.data() + kNameOffset);
        std::size_t length = 0;
        while (length < kNameSize && first[length] != '\0') {
            ++length;
        }
        return {first, length};
    }
    bool IsSystemPartition() const {
        // The name must end where "sys" ends: "sys1" is another partition.
        return name() == kSystemPartitionName;
    }

    std::uint32_t Field(std::uint32_t offset) const {
        return platform::LoadLe32(bytes.data() + offset);
    }
};

}  // namespace veldmark
